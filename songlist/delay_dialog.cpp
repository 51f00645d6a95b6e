/*
 * Runs the dialog for the wait between songs. The scrollbar holds the value while the dialog is
 * open: opening sets it from songDelay, scrolling moves it and refreshes the text, and Set reads
 * it back into songDelay and the profile. Cancel only closes the dialog, so a moved scrollbar has
 * no effect.
 */
#include "songlist/delay_dialog.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/profile.h"
#include "songlist/song_list.h"
#include "transport/tempo_position.h"
#include "window_state/controls.h"
#include "window_state/help_topic.h"

#include <cstdio>

namespace {

constexpr int kMinDelay = 1;
constexpr int kMaxDelay = 61;

void showDelay(HWND dialog, int position) {
    char text[16];
    // Positions start at 1 but the wait starts at 0 seconds: position 1 shows "0 s" and position
    // 61 shows "60 s".
    std::snprintf(text, sizeof text, "%d s", position - 1);
    SetDlgItemText(dialog, kDelayTextId, text);
}

void initDelayDialog(HWND dialog) {
    HWND scroll = GetDlgItem(dialog, kDelayScrollId);
    SetScrollRange(scroll, SB_CTL, kMinDelay, kMaxDelay, FALSE);
    // The scrollbar has no position 0, so 0 marks a delay not yet taken from the profile. The
    // default of 2 shows as "1 s".
    if (songDelay == 0)
        songDelay =
            static_cast<WORD>(GetPrivateProfileInt("Config", "Delay", 2, profilePath.c_str()));
    SetScrollPos(scroll, SB_CTL, songDelay, TRUE);
    showDelay(dialog, songDelay);
    SetFocus(dialog);
}

void delayScrolled(HWND dialog, UINT code, LPARAM lParam) {
    HWND scroll = GetDlgItem(dialog, kDelayScrollId);
    const int p = ScrollStep(scroll, code, lParam, kMinDelay, kMaxDelay);
    if (code == SB_THUMBTRACK && p != 0) {
        const int thumb = LOWORD(static_cast<std::uintptr_t>(lParam));
        // A drag position outside the range is dropped, leaving bar and text as they were.
        if (thumb >= kMinDelay && thumb <= kMaxDelay) {
            SetScrollPos(scroll, SB_CTL, thumb, TRUE);
            showDelay(dialog, thumb);
        }
    } else if (p != 0) {
        showDelay(dialog, p);
    }
}

void setDelay(HWND dialog) {
    const int position = GetScrollPos(GetDlgItem(dialog, kDelayScrollId), SB_CTL);
    // Raising the value to at least 1 keeps songDelay off 0, which would make the next opening
    // read the profile again. The profile gets the position, not the seconds.
    songDelay = static_cast<WORD>(position < kMinDelay ? kMinDelay : position);
    char value[16];
    std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(songDelay));
    WritePrivateProfileString("Config", "Delay", value, profilePath.c_str());
    EndDialog(dialog, 1);
}

} // namespace

INT_PTR DELAYBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (helpKey(msg, wParam, kDelayHelpContext)) return TRUE;
    switch (msg) {
    case WM_INITDIALOG:
        initDelayDialog(dialog);
        // FALSE tells the dialog manager to leave the focus where initDelayDialog put it.
        return FALSE;
    case WM_HSCROLL:
        delayScrolled(dialog, static_cast<UINT>(wParam), lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(static_cast<std::uintptr_t>(wParam)) == IDOK) {
            setDelay(dialog);
            return TRUE;
        }
        if (LOWORD(static_cast<std::uintptr_t>(wParam)) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CTLCOLOR: {
        const UINT kind = HIWORD(static_cast<std::uintptr_t>(lParam));
        if (kind != CTLCOLOR_EDIT && kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC) return 0;
        // The text background gets the same light gray as the returned brush, so labels do not
        // stand out as boxes. The brush is a stock object and needs no deletion.
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(192, 192, 192));
        return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
    }
    default:
        return FALSE;
    }
}
