// Dialog templates, in dialog units of their font.
#include "platform/user/message_box.h"
#include "resources/dialog_ids.h"
#include "resources/quarn_resources.h"
#include "songlist/delay_dialog.h"

using platform::user::DialogItemTemplate;
using platform::user::DialogTemplate;

DialogTemplate portsDialog() {
    DialogTemplate dialog;
    dialog.name = "PortsDlg";
    dialog.caption = "MIDI Port Selection";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    dialog.width = 200;
    dialog.height = 122;
    dialog.items = {
        DialogItemTemplate{"BUTTON", "MIDI Output Ports", kNoId, WS_VISIBLE | BS_GROUPBOX, 6, 4,
                           188, 90},
        DialogItemTemplate{"LISTBOX", "", kPortListId,
                           WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY |
                               LBS_MULTIPLESEL | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                           12, 16, 176, 72},
        DialogItemTemplate{"BUTTON", "Set", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 40,
                           100, 50, 14},
        DialogItemTemplate{"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           110, 100, 50, 14},
    };
    return dialog;
}

DialogTemplate delayDialog() {
    DialogTemplate dialog;
    dialog.name = "DelayDlg";
    dialog.caption = "Delay Setting";
    dialog.x = 75;
    dialog.y = 80;
    dialog.width = 184;
    dialog.height = 60;
    // In reading order, which is the order of Tab: the scrollbar first.
    dialog.items = {
        DialogItemTemplate{"BUTTON", "", kNoId, WS_VISIBLE | BS_GROUPBOX, 5, 5, 122, 41},
        DialogItemTemplate{"STATIC", "Delay between Songs:", kNoId, WS_VISIBLE | SS_LEFT, 11, 15,
                           78, 8},
        // It only shows the delay: typing there would change nothing.
        DialogItemTemplate{"EDIT", "", kDelayTextId, WS_VISIBLE | WS_BORDER | ES_LEFT | ES_READONLY,
                           90, 14, 28, 11},
        DialogItemTemplate{"SCROLLBAR", "", kDelayScrollId, WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 11,
                           25, 74, 12},
        DialogItemTemplate{"BUTTON", "Set", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 135,
                           5, 40, 13},
        DialogItemTemplate{"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           135, 41, 40, 13},
    };
    return dialog;
}
