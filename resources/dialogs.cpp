// Dialog templates, in dialog units of their font.
#include "platform/user/message_box.h"
#include "resources/quarn_resources.h"

using platform::user::DialogItemTemplate;
using platform::user::DialogTemplate;

namespace {
constexpr int kNoId = -1; // static texts and frames that nothing addresses
}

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
