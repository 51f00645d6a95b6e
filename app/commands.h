// The command table of the main window: menu items, buttons, the system
// menu, control notifications and the engine's notifications.
#pragma once

#include "platform/user/user.h"

// WM_COMMAND and WM_SYSCOMMAND. Ids that are not handled here go to
// DefWindowProc.
LRESULT dispatchCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// WM_TIMER by its id.
void dispatchTimer(HWND hwnd, UINT id);
// WM_HSCROLL: the scrollbar is the high word of lParam.
void dispatchScroll(HWND hwnd, WPARAM wParam, LPARAM lParam);
// Command 85 and F1: the help at its contents.
void showHelpContents(HWND hwnd);

// Closes the splash if it is still shown (its timer, and before the port
// dialog of the first start, which it would otherwise stand over).
void closeSplash();
