// What the drawing layer asks of the window model (platform/user). All of it
// goes through these few functions, in window_link.cpp, so the drawing code
// itself does not depend on how the window model keeps its state.
//
// The window model is expected to provide, with Win32 signatures:
//   BOOL GetClientRect(HWND, RECT*);            the client size (left = top = 0)
//   BOOL GetUpdateRect(HWND, RECT*, BOOL erase); bounding box of the update
//                                                region; FALSE when empty
//   BOOL ValidateRect(HWND, const RECT*);        null: the whole window
// and of its own: whether the pending update asks for erasing, the class
// background brush (WNDCLASS::hbrBackground), hooks called when a window's
// client size changes and when a window is destroyed, a setter for the dialog
// base units that GetDialogBaseUnits reports, and the free share of the
// window table.
#pragma once

#include "platform/gdi/gdi.h"

namespace platform::gdi::model {

bool isWindow(HWND hwnd);
// The client size; false for a bad window.
bool clientSize(HWND hwnd, int* width, int* height);
// Takes the window's pending update: its bounding rectangle (empty when none)
// and whether it asks for erasing; the update is validated.
void takeUpdate(HWND hwnd, RECT* rect, bool* erase);
// The window class's background brush, or null.
HBRUSH classBackground(HWND hwnd);
// Free share of the window table, in percent.
int freeWindowPercent();
// Registers the drawing layer's resize and destroy handlers and the dialog
// base units with the window model.
void connect();

} // namespace platform::gdi::model
