// Dialog templates, in dialog units of their font.
#include "platform/user/message_box.h"
#include "resources/dialog_ids.h"
#include "resources/quarn_resources.h"
#include "songlist/delay_dialog.h"

using platform::user::DialogItemTemplate;
using platform::user::DialogTemplate;

// Builds the template for choosing MIDI output ports. Set and Cancel use the standard ids IDOK and
// IDCANCEL, and Set is also the default button, the one that Enter presses.
DialogTemplate portsDialog() {
    DialogTemplate dialog;
    dialog.name = "PortsDlg";
    dialog.caption = "MIDI Port Selection";
    // DS_CENTER places the box, so x and y are left at their defaults. Without WS_VISIBLE the
    // style does not itself ask for the window to be shown.
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    dialog.width = 200;
    dialog.height = 122;
    // The list lies inside the group box: it spans 12 to 188 across and 16 to 88 down, the frame 6
    // to 194 and 4 to 94. LBS_MULTIPLESEL lets several ports be selected at once, and
    // LBS_NOINTEGRALHEIGHT keeps the height at 72 units instead of trimming it to whole lines.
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

// Builds the delay template. It leaves the style at the template's default, where the other
// functions of this file set their own.
DialogTemplate delayDialog() {
    DialogTemplate dialog;
    dialog.name = "DelayDlg";
    dialog.caption = "Delay Setting";
    // A fixed position, as no DS_CENTER is set here.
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

// Builds the synth template in three steps, because the order of the items is also the order of
// Tab: the font and the reverb box, then the five value rows from a table, then the buttons.
DialogTemplate synthDialog() {
    DialogTemplate dialog;
    dialog.name = "SynthDlg";
    dialog.caption = "Synth Settings";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    dialog.width = 220;
    dialog.height = 158;
    // Styles shared by the items below. Labels and fields have no WS_TABSTOP, so Tab stops at the
    // scrollbars, boxes and buttons; the fields are read-only and just show values.
    const DWORD label = WS_VISIBLE | SS_LEFT;
    const DWORD field = WS_VISIBLE | WS_BORDER | ES_READONLY | ES_LEFT;
    const DWORD bar = WS_VISIBLE | WS_TABSTOP | SBS_HORZ;
    const DWORD box = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    dialog.items = {
        DialogItemTemplate{"STATIC", "SoundFont:", kNoId, label, 8, 8, 60, 9},
        DialogItemTemplate{"EDIT", "", kSynthFontFieldId, field, 8, 19, 150, 12},
        DialogItemTemplate{"BUTTON", "Choose...", kSynthFontChooseId,
                           WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 164, 18, 48, 14},
        DialogItemTemplate{"BUTTON", "Reverb", kSynthReverbId, box, 8, 38, 60, 10},
    };
    // Reverb room and level, chorus level, gain, polyphony: a label, a
    // scrollbar and the value's field on each row, in reading order.
    struct Row {
        const char* text;
        // Top of the row's scrollbar and field; the label sits one unit lower.
        int y;
    };
    // The index of a row gives its control ids, so this order must match the one in dialog_ids.h.
    // The first "Level:" belongs to reverb, the second to chorus. The step from 62 to 88 leaves
    // room for the Chorus box, which covers 76 to 86.
    const Row rows[kSynthBars] = {
        {"Room:", 50}, {"Level:", 62}, {"Level:", 88}, {"Gain:", 106}, {"Polyphony:", 118}};
    // Row i gets the scrollbar 134 + i and the field 139 + i. Gain, at i = 3, has scrollbar 137
    // and field 142, both at y = 106.
    for (int i = 0; i < kSynthBars; ++i) {
        // The Chorus box goes in just before the chorus level, so that Tab reaches it between the
        // two effects' scrollbars.
        if (i == 2)
            dialog.items.push_back(
                DialogItemTemplate{"BUTTON", "Chorus", kSynthChorusId, box, 8, 76, 60, 10});
        // The first three labels are indented to 20, under their Reverb or Chorus box; gain and
        // polyphony belong to neither and start at 8.
        dialog.items.push_back(DialogItemTemplate{"STATIC", rows[i].text, kNoId, label,
                                                  i < 3 ? 20 : 8, rows[i].y + 1, 42, 9});
        dialog.items.push_back(
            DialogItemTemplate{"SCROLLBAR", "", kSynthFirstBarId + i, bar, 64, rows[i].y, 100, 10});
        dialog.items.push_back(
            DialogItemTemplate{"EDIT", "", kSynthFirstFieldId + i, field, 170, rows[i].y, 42, 11});
    }
    // Added after the loop so that the buttons come last in the order of Tab.
    dialog.items.insert(
        dialog.items.end(),
        {DialogItemTemplate{"BUTTON", "Set", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8,
                            138, 50, 14},
         DialogItemTemplate{"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                            85, 138, 50, 14},
         DialogItemTemplate{"BUTTON", "Help", kSynthHelpId, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                            162, 138, 50, 14}});
    return dialog;
}

// Builds the progress template. Both texts start empty and have ids of their own, so that they can
// be set while the export runs.
DialogTemplate exportDialog() {
    DialogTemplate dialog;
    dialog.name = "ExportDlg";
    dialog.caption = "Export Audio";
    // WS_VISIBLE shows the window as soon as it is created. There is no WS_SYSMENU and so no close
    // box in the caption, which leaves Cancel as the one button.
    dialog.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_CENTER;
    dialog.width = 200;
    dialog.height = 62;
    // SS_NOPREFIX keeps an "&" in a song's name as it is; without it the character would vanish
    // and underline the next one.
    dialog.items = {
        DialogItemTemplate{"STATIC", "", kExportSongId, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 8,
                           184, 9},
        DialogItemTemplate{"STATIC", "", kExportProgressId, WS_VISIBLE | SS_LEFT, 8, 22, 184, 9},
        DialogItemTemplate{"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           75, 40, 50, 14},
    };
    return dialog;
}
