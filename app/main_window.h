// The main window: its procedure, its creation and destruction, and the way
// out (playback stopped, ports closed).
#pragma once

#include "platform/user/user.h"

// The main window's procedure.
LRESULT CALLBACK WNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers the window class "QUARN"; false when that failed.
bool RegisterMainWindowClass();

// Stops playback and closes the output ports.
void StopAndClosePorts();

// True once WM_CREATE has run to its end (a window whose creation failed
// saves no placement).
extern bool mainWindowCreated;
