// The dialog "DelayDlg" ("Delay Setting"): the wait between songs.
#pragma once

#include "platform/user/user.h"

constexpr int kDelayScrollId = 115; // 1 to 61: the wait plus one second
constexpr int kDelayTextId = 116;   // shows the wait; what is typed there is never read

// Dialog procedure of "DelayDlg". Set stores the scrollbar's position as
// songDelay and as Delay in the profile; Cancel changes nothing. A new delay
// applies from the next song end on.
INT_PTR DELAYBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
