// The window model: windows and controls with their state, places and sizes,
// message queues, window timers, update regions, menus and dialogs. It does
// not depend on Qt; a presenter (platform/qt) shows it and turns the user's
// input into the messages the controls send (see presenter.h).
//
// Packing of the control messages (16-bit style, as the program expects):
//   WM_COMMAND from a control: wParam = control id,
//                              lParam = MAKELPARAM(control handle, notification code)
//   WM_COMMAND from a menu:    wParam = command id, lParam = 0
//   WM_HSCROLL / WM_VSCROLL:   wParam = scroll code,
//                              lParam = MAKELPARAM(thumb position, scrollbar handle)
//   WM_PARENTNOTIFY:           wParam = WM_CREATE / WM_DESTROY with
//                              lParam = MAKELPARAM(child handle, child id), or
//                              wParam = WM_LBUTTONDOWN ... with lParam = MAKELPARAM(x, y)
//   mouse messages:            wParam = MK_* keys, lParam = MAKELPARAM(x, y) (signed 16-bit)
//   WM_CTLCOLOR:               wParam = HDC, lParam = MAKELPARAM(control handle, CTLCOLOR_*);
//                              returns an HBRUSH or 0 for the system colours
// Window handles are below 65536, so a handle fits a 16-bit half.
#pragma once

#include "platform/win_types.h"

// --- Handles and structures ---

struct HMENU__;
using HMENU = HMENU__*;
// The program's instance: resources are the program's own, so the value is
// not looked at (any value, null included, names the program).
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
// Drawing handles, defined by platform/gdi.
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HDC__;
using HDC = HDC__*;
struct HDROP__;
using HDROP = HDROP__*;

using INT_PTR = std::intptr_t;

#ifndef QUARN_POINT_SIZE_DEFINED
#define QUARN_POINT_SIZE_DEFINED
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
#endif

struct RECT {
    LONG left, top, right, bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};

// WM_GETMINMAXINFO's lParam points to one. Top-level windows get it whenever
// the presenter needs their limits and when they are maximised.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;      // outer size of the maximised window
    POINT ptMaxPosition;  // its position
    POINT ptMinTrackSize; // smallest outer size the user can drag to
    POINT ptMaxTrackSize; // largest
};

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd; // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition; // the restored outer rectangle
};

// Signed 16-bit halves of an lParam (mouse positions).
constexpr int GET_X_LPARAM(LPARAM v) {
    return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(v)));
}
constexpr int GET_Y_LPARAM(LPARAM v) {
    return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(v)));
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr LONG MAKELONG(WORD lo, WORD hi) {
    return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

// --- Messages (values are our own) ---

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_CTLCOLOR = 0x0119;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Mouse key flags (wParam of mouse messages).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys (wParam of WM_KEYDOWN).
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;

// Scroll codes of WM_HSCROLL / WM_VSCROLL.
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;
// Bars of Get/SetScrollPos.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;

// System menu commands (WM_SYSCOMMAND wParam).
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// --- Window and class styles ---

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr DWORD WS_CHILDWINDOW = WS_CHILD;

// Dialog styles (the low word of a dialog template's style).
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;

// Buttons (low word of the style).
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_TYPEMASK = 0x000F;

// Static texts.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD SS_GRAYRECT = 0x0005;
constexpr DWORD SS_WHITERECT = 0x0006;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD SS_GRAYFRAME = 0x0008;
constexpr DWORD SS_WHITEFRAME = 0x0009;
constexpr DWORD SS_SIMPLE = 0x000B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD SS_TYPEMASK = 0x000F;
constexpr DWORD SS_NOPREFIX = 0x0080;

// Scrollbars.
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

// Edit fields.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;

// List boxes.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

// Comboboxes.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_TYPEMASK = 0x0003;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;

// --- Control messages and notifications ---

// Buttons.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_DOUBLECLICKED = 5;

// Edit fields.
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;

// List boxes. Results: LB_ERR for a bad index or no selection.
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;
constexpr UINT LB_ADDSTRING = 0x0180;      // lParam text; sorted when LBS_SORT
constexpr UINT LB_INSERTSTRING = 0x0181;   // wParam index (-1: the end), lParam text; never sorts
constexpr UINT LB_DELETESTRING = 0x0182;   // wParam index; returns the count left
constexpr UINT LB_SELITEMRANGEEX = 0x0183; // multiple selection: wParam first, lParam last
constexpr UINT LB_RESETCONTENT = 0x0184;   //
constexpr UINT LB_SETSEL = 0x0185;         // multiple: wParam TRUE/FALSE, lParam index (-1: all)
constexpr UINT LB_SETCURSEL = 0x0186;      // single: wParam index (-1: none)
constexpr UINT LB_GETSEL = 0x0187;         // wParam index: >0 selected
constexpr UINT LB_GETCURSEL = 0x0188;      // single: the selection or LB_ERR; multiple: the caret
constexpr UINT LB_GETTEXT = 0x0189;        // wParam index, lParam buffer (big enough)
constexpr UINT LB_GETTEXTLEN = 0x018A;     // wParam index
constexpr UINT LB_GETCOUNT = 0x018B;       //
constexpr UINT LB_SELECTSTRING = 0x018C;   // wParam start (-1: from the top), lParam prefix
constexpr UINT LB_GETTOPINDEX = 0x018E;    //
constexpr UINT LB_FINDSTRING = 0x018F;     // wParam start, lParam prefix (case ignored)
constexpr UINT LB_GETSELCOUNT = 0x0190;    // multiple selection
constexpr UINT LB_GETSELITEMS = 0x0191;    // wParam max, lParam int[]; returns the number
constexpr UINT LB_SETTABSTOPS = 0x0192;    // wParam count, lParam int[] in dialog units
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194; // wParam pixels
constexpr UINT LB_SETCOLUMNWIDTH = 0x0195;
constexpr UINT LB_SETTOPINDEX = 0x0197;  // wParam index
constexpr UINT LB_GETITEMRECT = 0x0198;  // wParam index, lParam RECT*
constexpr UINT LB_GETITEMDATA = 0x0199;  // wParam index
constexpr UINT LB_SETITEMDATA = 0x019A;  // wParam index, lParam value
constexpr UINT LB_SELITEMRANGE = 0x019B; // wParam TRUE/FALSE, lParam MAKELPARAM(first, last)
constexpr UINT LB_SETCARETINDEX = 0x019E;
constexpr UINT LB_GETCARETINDEX = 0x019F;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0; // lParam pixels
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2; // wParam start, lParam text (case ignored)
constexpr UINT LBN_ERRSPACE = 0xFFFE;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT LBN_SELCANCEL = 3;
constexpr UINT LBN_SETFOCUS = 4;
constexpr UINT LBN_KILLFOCUS = 5;

// Comboboxes. Results: CB_ERR for a bad index or no selection.
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;    // sorted when CBS_SORT
constexpr UINT CB_DELETESTRING = 0x0144; // returns the count left
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148; // wParam index, lParam buffer
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A; // wParam index (-1: the end); never sorts
constexpr UINT CB_RESETCONTENT = 0x014B; // also empties the edit text
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E; // wParam index (-1: none); the edit text becomes
                                      // the item's text (empty for none)
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CBN_ERRSPACE = 0xFFFF;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_EDITUPDATE = 6;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT CBN_SELENDOK = 9;
constexpr UINT CBN_SELENDCANCEL = 10;

// WM_CTLCOLOR kinds (high word of lParam).
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

// --- ShowWindow, SetWindowPos, GetSystemMetrics ---

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;

// --- Cursors ---

// Cursor names for LoadCursor (resource ids, as small values cast to text).
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(std::uintptr_t{1});
inline const char* const IDC_IBEAM = reinterpret_cast<const char*>(std::uintptr_t{2});
inline const char* const IDC_WAIT = reinterpret_cast<const char*>(std::uintptr_t{3});
inline const char* const IDC_CROSS = reinterpret_cast<const char*>(std::uintptr_t{4});
inline const char* const IDC_SIZENS = reinterpret_cast<const char*>(std::uintptr_t{5});
inline const char* const IDC_SIZEWE = reinterpret_cast<const char*>(std::uintptr_t{6});
inline const char* const IDC_SIZEALL = reinterpret_cast<const char*>(std::uintptr_t{7});
inline const char* const IDC_NO = reinterpret_cast<const char*>(std::uintptr_t{8});

// --- Menu flags ---

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;

// Dialog results and the standard control ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Parent that makes a window message-only: it has a queue and a procedure
// but is never shown.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure: TRUE when it handled the message (for WM_INITDIALOG:
// TRUE to let the first tab stop take the focus; WM_CTLCOLOR returns a brush).
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
// A window timer's procedure (SetTimer's timerProc): DispatchMessage of its
// WM_TIMER calls it with the window, WM_TIMER, the timer id and the time.
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);
// EnumChildWindows' callback: nonzero to go on.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Procedure instances are plain function pointers here.
template <typename F> F MakeProcInstance(F proc, HINSTANCE) {
    return proc;
}
template <typename F> void FreeProcInstance(F) {}

// The first three members in this order (older code fills only those).
struct WNDCLASS {
    UINT style; // CS_*
    WNDPROC lpfnWndProc;
    const char* lpszClassName;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;     // filled in by BeginPaint when the update asks for erasing
    const char* lpszMenuName; // a registered menu template (resource.h): the class menu
};

// --- Classes and windows ---

// Class names ignore case; registering a name twice fails.
BOOL RegisterClass(const WNDCLASS* wc);
// Creates a window of a registered class, or of a control class ("BUTTON",
// "STATIC", "SCROLLBAR", "LISTBOX", "COMBOBOX", "EDIT"), owned by the calling
// thread. Places are kept as given: for children in the parent's client
// pixels, for top-level windows the outer rectangle on the screen. For child
// controls `menuOrId` is the control id; for a top-level window a menu, or 0
// for the class menu. Sends WM_CREATE (lParam = createParam) before
// returning (a result of -1 destroys the window and returns null), then
// WM_PARENTNOTIFY (WM_CREATE) to the parent of a child. WS_VISIBLE shows it.
HWND CreateWindow(const char* className, const char* text, DWORD style, int x, int y, int width,
                  int height, HWND parent, std::uintptr_t menuOrId, void* createParam);
// WM_PARENTNOTIFY (WM_DESTROY) to the parent, WM_DESTROY to the window,
// then its children and owned windows are destroyed.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
// The first top-level or message-only window (in order of creation) whose
// class and text match, ignoring case; a null argument matches any.
HWND FindWindow(const char* className, const char* text);
// Calls proc for every descendant of parent, depth first in creation order,
// until proc returns 0.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
int GetClassName(HWND hwnd, char* buffer, int size);
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);
// Returns nonzero when the window was disabled before. Sends WM_ENABLE.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// --- Places, sizes and show state ---

// Outer rectangle in screen pixels (children: their parent's client origin
// plus their place).
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, client width, client height). The frame of a top-level window with
// a caption is GetSystemMetrics' frame, caption and (with a menu) menu bar;
// WS_BORDER gives a child a one-pixel frame.
BOOL GetClientRect(HWND hwnd, RECT* rect);
// Moves and sizes (children in parent client pixels). Sends WM_MOVE and
// WM_SIZE (client size) when they change; with CS_HREDRAW/CS_VREDRAW a size
// change invalidates the whole window.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int showCommand);
// Visible when it and all its ancestors are.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

// --- Focus, activation, capture, cursor ---

// Returns the window that had the focus; sends WM_KILLFOCUS / WM_SETFOCUS.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// The control that Tab (or Shift+Tab with `previous`) moves to from `control`
// among the children of `window`, in the order they were made, wrapping
// round; from null (or a window not among them) the first (or last) one.
// A control takes part when it is visible and enabled and has WS_TABSTOP,
// or takes the keyboard by its kind (push and check buttons, lists,
// comboboxes, edit fields that can be typed in). Null when none does.
HWND GetNextDlgTabItem(HWND window, HWND control, BOOL previous);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// Mouse messages go to the capture window wherever the pointer is.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// Cursors are shared; the instance is not looked at (null for the system's).
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
// Returns the previous cursor; the presenter shows it over the window under
// the pointer (or the capture window).
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The screen's available area (set by the presenter; 1024 x 768 without
// one), frame sizes and other measures.
int GetSystemMetrics(int index);
// Low word: horizontal dialog base unit (average character width of the
// system font), high word: vertical (its height). 8 x 16 until the presenter
// sets them from the real font.
LONG GetDialogBaseUnits();

// --- Painting (the update region; drawing itself is platform/gdi) ---

// Adds rect (client pixels; null: the whole client area) to the update
// region; erase asks BeginPaint to fill it with the class background. A
// window with an update region gets WM_PAINT when no posted message is
// waiting; until it is validated (BeginPaint/EndPaint, ValidateRect or
// DefWindowProc's WM_PAINT) it keeps getting it.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Removes rect (null: all) from the update region. The region is kept as its
// bounding rectangle: a rect that does not cover it leaves it as it is.
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// The update region's bounding rectangle (empty when none); FALSE when none.
// The erase argument is not acted on (BeginPaint erases).
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the update region is not empty.
BOOL UpdateWindow(HWND hwnd);

// --- Messages ---

// PostMessage is safe from any thread and fails when the target's queue is
// full; it takes no lock and never allocates.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Blocks until a message for the calling thread is there. Returns 0 for
// WM_QUIT, else nonzero. Order: posted messages (in order; a quit after the
// messages posted before it, and only to a filter that admits it: no window,
// and WM_QUIT in the range), then WM_PAINT for a window with an update
// region, then due window timers. While a presenter is installed the wait
// runs its event loop. Under the virtual clock an empty queue advances the
// clock to the next deadline. A filter window that is not (or no longer) a
// window gives 0.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
// Sets the capacity of the calling thread's queue (64 by default, at most
// 1024), keeping its messages; fails when they do not fit.
BOOL SetMessageQueue(int size);
// Default handling: WM_SETTEXT, WM_GETTEXT, WM_SETREDRAW, WM_SETFONT/GETFONT,
// WM_CLOSE destroys, WM_SYSCOMMAND (SC_CLOSE sends WM_CLOSE, SC_MINIMIZE,
// SC_MAXIMIZE, SC_RESTORE show), WM_PAINT validates, WM_QUERYENDSESSION TRUE,
// WM_GETMINMAXINFO keeps the defaults.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window timers: WM_TIMER with wParam = id through the owner's queue, at
// most one pending per timer. Setting an existing (window, id) restarts it.
// timerProc is a TIMERPROC or null. Returns id, or 0 for a null window or id 0.
UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, void* timerProc);
BOOL KillTimer(HWND hwnd, UINT id);

// --- Scrollbars ---

// SB_CTL for controls of class "SCROLLBAR" (range 0..0 at creation),
// SB_HORZ/SB_VERT for any window. The position is kept within the range; a
// range with minPos > maxPos is refused. Only the program moves a thumb:
// user input sends WM_HSCROLL/WM_VSCROLL and leaves the position alone.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);

// --- Dialogs (templates: resource.h) ---

// Runs the dialog template `templateName` modally: the owner (and its
// top-level window) is disabled, WM_INITDIALOG (lParam = param) goes to
// proc, and a loop dispatches every message of the thread (posted ones,
// paint, timers) until EndDialog; then the owner is enabled again and the
// dialog destroyed. Returns EndDialog's result, -1 when there is no such
// template or the dialog cannot be made. A WM_QUIT met in the loop ends the
// dialog (result 0) and stays pending for the caller's loop.
// Keys: Enter sends the default push button's id (IDOK when there is none),
// Escape and the close button send IDCANCEL, as WM_COMMAND with BN_CLICKED.
INT_PTR DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param);
// A modeless dialog, shown when its template says WS_VISIBLE; null on failure.
HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param);
// Ends a modal dialog with result (the loop returns it); a modeless dialog
// is hidden (DestroyWindow ends it).
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Dialog units of the dialog's font to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);

// --- Menus ---

// State only (texts, check and gray marks). Items are found by command id
// (also in submenus) or, with MF_BYPOSITION, by position. EnableMenuItem and
// CheckMenuItem return the previous state, or -1 when there is no such item;
// GetMenuState returns the item's flags or -1.
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// A new menu from a registered template (resource.h); null when none.
HMENU LoadMenu(HINSTANCE instance, const char* name);
// The window's own copy of the system menu (&Restore, &Move, &Size,
// Mi&nimize, Ma&ximize, separator, &Close with the SC_ commands); revert
// discards the copy and returns null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t idOrSubmenu, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t newId, const char* text);
// Removes the item (a submenu it opens is destroyed with it).
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT idOrPosition, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT idOrPosition, UINT flags);
UINT GetMenuState(HMENU menu, UINT idOrPosition, UINT flags);
int GetMenuString(HMENU menu, UINT idOrPosition, char* buffer, int size, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);

// --- Dropped files ---

// Lets the window receive WM_DROPFILES (wParam = HDROP) from the presenter.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files; else copies file `index` into
// buffer (size includes the zero) and returns its length (with a null
// buffer: the length needed). 0 for a bad drop or index.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);

namespace platform {
// What InvalidateRect recorded for a window, for tests.
struct InvalidationRecord {
    int count;  // InvalidateRect calls so far
    bool whole; // the last one was for the whole window (null rect)
    RECT rect;  // its rectangle, when not whole
    BOOL erase; // its erase flag
};
// False for a null or destroyed window.
bool GetInvalidation(HWND hwnd, InvalidationRecord* record);
// Whether WM_SETREDRAW last switched drawing on (the default).
bool RedrawEnabled(HWND hwnd);
} // namespace platform
