// The templates of the Timer Settings dialog, the About box and the splash,
// in dialog units of their font.
#include "platform/user/user.h"
#include "resources/dialog_ids.h"
#include "resources/quarn_resources.h"

using platform::user::DialogItemTemplate;
using platform::user::DialogTemplate;

namespace {

// SS_NOPREFIX draws an "&" as a plain character instead of an underline mark.
constexpr DWORD kCentredText = WS_VISIBLE | SS_CENTER | SS_NOPREFIX;

// What the About box and the splash share: the title line, the version, the
// two lines around the picture and the icon.
std::vector<DialogItemTemplate> infoItems() {
    // Returns a new list on each call, so the About box can append to its own without changing the
    // splash. The two rectangles, one unit high, act as rules at y = 49 and y = 140 with the
    // picture's space between them; no item holds the picture itself. For an SS_ICON item the text
    // is the name of an icon resource, so "Quarn" must match the name that registerQuarnResources
    // gives the icon.
    return {
        DialogItemTemplate{"STATIC", " Quarn Standard MIDI File Player For Linux", kNoId,
                           kCentredText, 0, 5, 190, 11},
        DialogItemTemplate{"STATIC", "", kVersionTextId, kCentredText, 0, 15, 190, 8},
        DialogItemTemplate{"STATIC", "", kNoId, WS_VISIBLE | SS_BLACKRECT, 2, 49, 215, 1},
        DialogItemTemplate{"STATIC", "", kNoId, WS_VISIBLE | SS_BLACKRECT, 2, 140, 215, 1},
        DialogItemTemplate{"STATIC", "Quarn", 0, WS_VISIBLE | SS_ICON, 194, 8, 18, 20},
    };
}

} // namespace

// Builds the timer template from two rows of label, scrollbar and field. The scrollbars end at 118
// and the fields start at 126, and the three buttons share the last row.
DialogTemplate timerDialog() {
    DialogTemplate dialog;
    dialog.name = "TimerDlg";
    dialog.caption = "Timer Settings";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    dialog.width = 180;
    dialog.height = 92;
    // The fields are read-only and out of the order of Tab; the scrollbars are what the user
    // moves.
    const DWORD field = WS_VISIBLE | WS_BORDER | ES_READONLY | ES_CENTER;
    const DWORD bar = WS_VISIBLE | WS_TABSTOP | SBS_HORZ;
    dialog.items = {
        DialogItemTemplate{"STATIC", "Timer Resolution:", kNoId, WS_VISIBLE | SS_LEFT, 8, 8, 110,
                           9},
        DialogItemTemplate{"SCROLLBAR", "", kTimerResolutionBarId, bar, 8, 19, 110, 10},
        DialogItemTemplate{"EDIT", "", kTimerResolutionFieldId, field, 126, 18, 46, 12},
        DialogItemTemplate{"STATIC", "Timer Peroid:", kNoId, WS_VISIBLE | SS_LEFT, 8, 38, 110, 9},
        DialogItemTemplate{"SCROLLBAR", "", kTimerPeriodBarId, bar, 8, 49, 110, 10},
        DialogItemTemplate{"EDIT", "", kTimerPeriodFieldId, field, 126, 48, 46, 12},
        DialogItemTemplate{"BUTTON", "Set", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 70,
                           50, 14},
        DialogItemTemplate{"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           65, 70, 50, 14},
        DialogItemTemplate{"BUTTON", "Help", kTimerHelpId, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           122, 70, 50, 14},
    };
    return dialog;
}

// The About box and the splash: 220 dialog units wide at (10, 20), in 8-point
// "Helv", with the items both show.
static DialogTemplate infoDialog(const char* name, const char* caption, DWORD style, int height) {
    DialogTemplate dialog;
    dialog.name = name;
    dialog.caption = caption;
    dialog.style = style;
    dialog.x = 10;
    dialog.y = 20;
    dialog.width = 220;
    dialog.height = height;
    // Dialog units are measured from the font, so another face would rescale the whole box along
    // with its texts.
    dialog.fontFace = "Helv";
    dialog.items = infoItems();
    return dialog;
}

// Adds the resource lines and the button below the shared items, which is why this box is 205
// units high and the splash 158.
DialogTemplate aboutDialog() {
    DialogTemplate dialog =
        infoDialog("SMFAboutBox", "About Quarn",
                   WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 205);
    const DWORD line = kCentredText;
    // The frame covers 148 to 180 and holds three lines of 10 units from 149, 159 and 169, the
    // last ending at 179. Ok follows at 186 and is the one item that Tab can stop at.
    dialog.items.insert(
        dialog.items.end(),
        {
            DialogItemTemplate{"BUTTON", "Ok", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 72,
                               186, 78, 14},
            DialogItemTemplate{"STATIC", "", kNoId, WS_VISIBLE | SS_BLACKFRAME, 10, 148, 200, 32},
            DialogItemTemplate{"STATIC", "", kSystemResourcesId, line, 15, 149, 195, 10},
            DialogItemTemplate{"STATIC", "", kUserResourcesId, line, 15, 159, 195, 10},
            DialogItemTemplate{"STATIC", "", kGdiResourcesId, line, 15, 169, 195, 10},
        });
    return dialog;
}

// Has no caption, system menu or button, so nothing in the template lets the user dismiss it; the
// code that opens it has to close it. The height of 158 ends a little below the lower rule at 140.
DialogTemplate splashDialog() {
    return infoDialog("SMFIntroBox", "", WS_POPUP | WS_VISIBLE | WS_DLGFRAME, 158);
}
