/*
 * Edits the two timer settings in place: a scrollbar move writes straight into the shared
 * timerResolutionSetting and timerPeriodSetting, and the field beside the bar follows. OK only has
 * to copy those two to the profile. Cancel puts back the values held since the dialog opened, so
 * WM_INITDIALOG must have run before either button is handled.
 */
#include "app/timer_dialog.h"

#include "app/info_dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/profile.h"
#include "resources/dialog_ids.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "window_state/controls.h"
#include "window_state/help_topic.h"

#include <cstdio>

namespace {

constexpr int kMinimum = kTimerSettingMin;
constexpr int kMaximum = kTimerSettingMax;

// The settings in force when the dialog opened: Cancel puts them back, so
// that the next song does not play with values the user cancelled.
WORD openingResolution = 0;
WORD openingPeriod = 0;

void showValue(HWND dialog, int fieldId, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d ms", value);
    SetDlgItemText(dialog, fieldId, text);
}

void writeSetting(const char* key, WORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    WritePrivateProfileString("Config", key, text, profilePath.c_str());
}

void openDialog(HWND dialog) {
    // Taken before ReadTimerSetting below overwrites both settings with the profile's values:
    // Cancel thus returns to what was in force, even where the profile says something else.
    openingResolution = timerResolutionSetting;
    openingPeriod = timerPeriodSetting;
    HWND resolution = GetDlgItem(dialog, kTimerResolutionBarId);
    HWND period = GetDlgItem(dialog, kTimerPeriodBarId);
    SetScrollRange(resolution, SB_CTL, kMinimum, kMaximum, FALSE);
    SetScrollRange(period, SB_CTL, kMinimum, kMaximum, FALSE);
    timerResolutionSetting = ReadTimerSetting("TimerResolution");
    timerPeriodSetting = ReadTimerSetting("TimerPeriod");
    SetScrollPos(resolution, SB_CTL, timerResolutionSetting, TRUE);
    SetScrollPos(period, SB_CTL, timerPeriodSetting, TRUE);
    showValue(dialog, kTimerResolutionFieldId, timerResolutionSetting);
    showValue(dialog, kTimerPeriodFieldId, timerPeriodSetting);
    // WM_INITDIALOG answers FALSE after this, which tells the dialog manager to leave the focus
    // where it was set here.
    SetFocus(dialog);
}

// A move of one of the two scrollbars: the setting follows, and its field.
void scrolled(HWND dialog, UINT code, LPARAM lParam) {
    struct Bar {
        int barId, fieldId;
        // Points at the shared setting itself, so the loop below changes it without knowing which
        // bar it handles.
        WORD* setting;
    };
    const Bar bars[] = {{kTimerResolutionBarId, kTimerResolutionFieldId, &timerResolutionSetting},
                        {kTimerPeriodBarId, kTimerPeriodFieldId, &timerPeriodSetting}};
    for (const Bar& bar : bars) {
        HWND scrollbar = GetDlgItem(dialog, bar.barId);
        int v = ScrollStep(scrollbar, code, lParam, kMinimum, kMaximum);
        // A 0 means there is no new position for this bar; it can stand for that because the
        // settings start at 1.
        if (v == 0) continue;
        // During a drag the position comes from the message's low word: 7 there stores 7 and shows
        // "7 ms". The second test keeps a 0 from the drag out of the setting.
        if (code == SB_THUMBTRACK) v = LOWORD(static_cast<std::uintptr_t>(lParam));
        if (v == 0) continue;
        *bar.setting = static_cast<WORD>(v);
        showValue(dialog, bar.fieldId, v);
    }
}

} // namespace

INT_PTR TIMERBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (helpKey(msg, wParam, kTimerHelpContext)) return TRUE;
    switch (msg) {
    case WM_INITDIALOG:
        openDialog(dialog);
        return FALSE;
    case WM_HSCROLL:
        scrolled(dialog, static_cast<UINT>(wParam), lParam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(static_cast<std::uintptr_t>(wParam))) {
        case IDOK:
            writeSetting("TimerResolution", timerResolutionSetting);
            writeSetting("TimerPeriod", timerPeriodSetting);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            // The profile needs no undoing, since only OK writes to it.
            timerResolutionSetting = openingResolution;
            timerPeriodSetting = openingPeriod;
            EndDialog(dialog, 0);
            return TRUE;
        case kTimerHelpId:
            showHelpTopic(kTimerHelpContext);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CTLCOLOR:
        return settingsDialogColour(wParam, lParam);
    default:
        return FALSE;
    }
}
