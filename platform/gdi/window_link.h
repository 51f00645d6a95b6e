// What the drawing layer asks of the window model (platform/user). All of it
// goes through these few functions, in window_link.cpp, so the drawing code
// itself does not depend on how the window model keeps its state: the client
// size (GetClientRect), the pending update (taken and validated at
// BeginPaint), the class background brush, the free share of the window
// table, and the observer that tells of resized and destroyed windows. In
// the other direction the drawing layer gives the window model the dialog
// base units of the real fonts and the fonts of dialog templates.
#pragma once

#include "platform/gdi/gdi.h"

namespace platform::gdi::model {

bool WindowExists(HWND hwnd);
// The client size; false for a bad window.
bool ClientSize(HWND hwnd, int* width, int* height);
// Takes the window's pending update: its bounding rectangle (empty when none)
// and whether it asks for erasing; the update is validated.
void TakeUpdate(HWND hwnd, RECT* rect, bool* erase);
// The window class's background brush, or null.
HBRUSH ClassBackground(HWND hwnd);
// Free share of the window table, in percent.
int FreeWindowPercent();
// Registers the drawing layer's resize and destroy handlers and the dialog
// base units with the window model; once, on the first call (install(), or
// the first GetDC or BeginPaint). Call it with the state lock free.
void ConnectToModel();

} // namespace platform::gdi::model
