// The window model: windows and controls with their state, message queues,
// window timers and menus. It does not depend on Qt; a presenter may show it.
#pragma once

#include "platform/win_types.h"

// Messages (values are our own).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_USER = 0x0400;

// Scroll codes of WM_HSCROLL.
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;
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

// Menu flags.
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

// Window styles (values are our own).
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;

// Parent that makes a window message-only: it has a queue and a procedure
// but is never shown.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};

struct RECT {
    LONG left, top, right, bottom;
};

struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// A window timer's procedure (SetTimer's timerProc): DispatchMessage of its
// WM_TIMER calls it with the window, WM_TIMER, the timer id and the time.
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    const char* lpszClassName;
};

// Class names ignore case; registering a name twice fails.
BOOL RegisterClass(const WNDCLASS* wc);
// Creates a window of a registered class, or of a control class ("BUTTON",
// "STATIC", "SCROLLBAR", "LISTBOX", "COMBOBOX", "EDIT"), owned by the calling
// thread. For child controls `menuOrId` is the control id. Sends WM_CREATE
// (lParam = createParam) before returning; a WM_CREATE result of -1 destroys
// the window and returns null.
HWND CreateWindow(const char* className, const char* text, DWORD style, int x, int y, int width,
                  int height, HWND parent, std::uintptr_t menuOrId, void* createParam);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
// The first top-level or message-only window (in order of creation) whose
// class and text match, ignoring case; a null argument matches any.
HWND FindWindow(const char* className, const char* text);
int GetClassName(HWND hwnd, char* buffer, int size);
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Returns nonzero when the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Messages. PostMessage is safe from any thread and fails when the target's
// queue is full; it never blocks for long and never allocates.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Blocks until a message for the calling thread is there (window timers are
// generated here when due). Returns 0 for WM_QUIT, else nonzero. Under the
// virtual clock an empty queue advances the clock to the next deadline.
// Posted messages come in order; a quit (also with PeekMessage) comes after
// the messages posted before it, and only to a filter that admits it (no
// window, and WM_QUIT in the range); WM_TIMER comes when no posted message is
// there. A filter window that is not (or no longer) a window gives 0.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
// Sets the capacity of the calling thread's queue (64 by default, at most
// 8192), keeping its messages; fails when they do not fit.
BOOL SetMessageQueue(int size);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window timers: WM_TIMER with wParam = id through the owner's queue, at
// most one pending per timer. Setting an existing (window, id) restarts it.
// timerProc is a TIMERPROC or null. Returns id, or 0 for a null window or id 0.
UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, void* timerProc);
BOOL KillTimer(HWND hwnd, UINT id);

// Scrollbar state: SB_CTL for controls of class "SCROLLBAR" (range 0..0 at
// creation), SB_HORZ/SB_VERT for any window. The position is kept within the
// range; a range with minPos > maxPos is refused.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);

// Menus: state only (texts, check and gray marks). Items are found by
// command id (also in submenus) or, with MF_BYPOSITION, by position.
// EnableMenuItem and CheckMenuItem return the previous state, or -1 when
// there is no such item; GetMenuState returns the item's flags or -1.
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// The window's own copy of the system menu (&Restore, &Move, &Size,
// Mi&nimize, Ma&ximize, separator, &Close with the SC_ commands); revert
// discards the copy and returns null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t idOrSubmenu, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t newId, const char* text);
BOOL EnableMenuItem(HMENU menu, UINT idOrPosition, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT idOrPosition, UINT flags);
UINT GetMenuState(HMENU menu, UINT idOrPosition, UINT flags);
int GetMenuString(HMENU menu, UINT idOrPosition, char* buffer, int size, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);

namespace platform {
// What InvalidateRect recorded for a window (there is no painting yet).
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
