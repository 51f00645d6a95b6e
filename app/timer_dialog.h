// The Timer Settings dialog: the timer's resolution and period, 1 to 15 ms
// each, kept in the profile; a change applies from the next song loaded.
#pragma once

#include "platform/user/user.h"

// The dialog procedure of "TimerDlg" (command 39).
INT_PTR TIMERBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
