// Menu and dialog templates: the program registers its resources by name at
// start (before the window class that names its menu is used), then
// LoadMenu, the class menu (WNDCLASS::lpszMenuName), DialogBox and
// CreateDialog find them by name, ignoring case. The instance handle is not
// looked at: every resource is the program's own.
#pragma once

#include "platform/user/user.h"

#include <string>
#include <vector>

namespace platform::user {

// One menu item: a command (id), a separator (flags MF_SEPARATOR) or a popup
// (non-empty `popup`, flags get MF_POPUP). flags may carry MF_GRAYED,
// MF_DISABLED and MF_CHECKED for the item's first state.
struct MenuItemTemplate {
    std::string text;
    UINT id = 0;
    UINT flags = 0;
    std::vector<MenuItemTemplate> popup;
};

// A menu bar: its top-level items (usually popups).
struct MenuTemplate {
    std::string name;
    std::vector<MenuItemTemplate> items;
};

// One control of a dialog. Places are dialog units of the dialog's font: x
// and width in quarters of the font's average character width, y and height
// in eighths of its height. className is a control class ("BUTTON",
// "STATIC", "SCROLLBAR", "LISTBOX", "COMBOBOX", "EDIT") or a registered one;
// style gets WS_CHILD added.
struct DialogItemTemplate {
    std::string className;
    std::string text;
    int id = 0;
    DWORD style = WS_VISIBLE;
    int x = 0, y = 0, width = 0, height = 0;
};

// A dialog: caption, style (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
// as a rule; WS_VISIBLE makes a modeless dialog show at once), place in
// dialog units (relative to the owner's client area, or centred on it with
// DS_CENTER), and a font (face and point size, as the template names it;
// the presenter maps it to an installed font). The dialog's base units come
// from that font: see setDialogFontUnits in presenter.h.
struct DialogTemplate {
    std::string name;
    std::string caption;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    int x = 0, y = 0, width = 0, height = 0;
    std::string fontFace = "MS Sans Serif";
    int fontPointSize = 8;
    std::vector<DialogItemTemplate> items;
};

// Register (or replace) a template; false for an empty name.
bool RegisterMenuTemplate(const MenuTemplate& menu);
bool RegisterDialogTemplate(const DialogTemplate& dialog);
// The registered template of that name, or null. The pointer stays valid
// until the template is registered again.
const DialogTemplate* FindDialogTemplate(const char* name);
const MenuTemplate* FindMenuTemplate(const char* name);

} // namespace platform::user
