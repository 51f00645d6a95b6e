// The main window: its procedure, its creation and destruction, and the way
// out (playback stopped, ports closed).
#pragma once

#include "platform/user/user.h"

#include <string>

namespace quarn {
// The main window's procedure. (In a namespace: the window model's type of
// window procedures has the same name.)
LRESULT CALLBACK WNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
} // namespace quarn

// Registers the window class "QUARN"; false when that failed.
bool registerMainWindowClass();

// Stops playback and closes the output ports.
void StopAndClosePorts();

// True once WM_CREATE has run to its end (a window whose creation failed
// saves no placement).
extern bool mainWindowCreated;
