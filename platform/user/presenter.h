// What shows the window model and feeds it the user's input: the Qt
// presenter (platform/qt), the drawing layer (platform/gdi), the window
// inspector and tests. Nothing here is needed by the program's own logic.
//
// Observers learn of every change of the model's state; inspection reads it;
// the input functions turn a user's action into exactly the messages the
// control would send. All of it on the thread that owns the windows.
#pragma once

#include "platform/user/user.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::user {

// --- Observing changes ---

enum class Change {
    Created,     // the window exists (sent after WM_CREATE succeeded)
    Destroyed,   // the window is going (after its WM_DESTROY, before its handle dies)
    Placed,      // place or size changed (window rect)
    Resized,     // client size changed (also sent with Placed)
    Shown,       // visible, minimised or maximised state changed
    Enabled,     // enabled state changed
    Text,        // window text (a combobox's edit text) changed
    Items,       // list box / combobox items added, removed or changed
    Selection,   // list box / combobox selection or caret changed
    TopIndex,    // list box first visible row changed
    TabStops,    // list box tab stops changed
    Scroll,      // scrollbar range or position changed
    Check,       // button check state changed
    Font,        // WM_SETFONT
    Redraw,      // WM_SETREDRAW switched drawing off or on
    Invalidated, // the update region grew (InvalidateRect)
    Focus,       // the focus moved to `hwnd` (null: no focus)
    Activated,   // `hwnd` became (or was made again) the active top-level window
    Capture,     // capture set to `hwnd` (null: released)
    Cursor,      // SetCursor
    Menu,        // the window's menu was set, or a menu's items/marks changed (`menu`)
    DropDown,    // a combobox's list was shown or hidden (CB_SHOWDROPDOWN)
};

struct ChangeEvent {
    Change change;
    HWND hwnd;  // the window (null for Menu changes of a menu not yet attached, Focus/Capture none)
    HMENU menu; // for Menu
};

using Observer = void (*)(const ChangeEvent& event, void* context);
// Observers are called in the order added, with no lock held, on the thread
// that made the change. Returns an id for RemoveObserver (0 when full).
int AddObserver(Observer observer, void* context);
void RemoveObserver(int id);

// --- Reading the state ---

enum class Kind { Window, Dialog, Button, Static, ScrollBar, ListBox, ComboBox, Edit };

struct WindowInfo {
    HWND hwnd = nullptr;
    HWND parent = nullptr; // null for top-level windows, HWND_MESSAGE for message-only ones
    HWND owner = nullptr;  // a dialog's owner
    Kind kind = Kind::Window;
    std::string className;
    std::string text;
    DWORD style = 0;
    int id = 0;
    RECT rect{};   // children: in the parent's client pixels; top-level: outer, on the screen
    RECT client{}; // client rectangle in the window's own coordinates (origin 0, 0)
    POINT clientOrigin{}; // client area's top left inside the outer rectangle
    bool visible = false; // own flag (IsWindowVisible also asks the ancestors)
    bool enabled = true;
    bool iconic = false;
    bool zoomed = false;
    bool redraw = true;
    bool acceptsFiles = false;
    HFONT font = nullptr;
    HMENU menu = nullptr;
    UINT classStyle = 0;
    HICON classIcon = nullptr; // WNDCLASS::hIcon
    bool modal = false;        // a dialog running in DialogBox
};
bool GetWindowInfo(HWND hwnd, WindowInfo* info);
// Every window (also message-only ones) in creation order.
std::vector<HWND> AllWindows();
// Children of `parent` in creation order (one level).
std::vector<HWND> ChildrenOf(HWND parent);

struct ListItem {
    std::string text;
    bool selected = false;
    LPARAM data = 0;
};
// List box or combobox items; empty for other windows.
std::vector<ListItem> ListItems(HWND hwnd);

struct ListState {
    bool multiple = false; // LBS_MULTIPLESEL / LBS_EXTENDEDSEL
    int current = -1;      // single selection (or combobox selection); -1 none
    int caret = 0;
    int topIndex = 0;
    int itemHeight = 0;        // pixels; 0: the presenter's row height
    int rowsHeight = 0;        // list box: the height its rows are shown in
    int visibleRows = 1;       // list box: rows that fit whole in it
    std::vector<int> tabStops; // in dialog units, as set (empty: default every 8)
    bool dropped = false;      // combobox list shown
};
bool GetListState(HWND hwnd, ListState* state);

struct ScrollState {
    int min = 0, max = 0, pos = 0;
};
bool GetScrollState(HWND hwnd, int bar, ScrollState* state);
// BM_GETCHECK state of a button.
int ButtonCheck(HWND hwnd);

struct MenuItemInfo {
    UINT id = 0;
    std::string text;
    UINT state = 0; // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
    HMENU submenu = nullptr;
};
std::vector<MenuItemInfo> MenuItems(HMENU menu);

// The update region's bounding rectangle and whether it asks for erasing,
// validating it; false when the region is empty.
bool TakeUpdate(HWND hwnd, RECT* rect, bool* erase);
// WNDCLASS::hbrBackground of the window's class (null for controls).
HBRUSH ClassBackground(HWND hwnd);
// Free share (0..100) of the window handle table.
int FreeWindowPercent();
// The CTLCOLOR_* kind a control asks its parent for.
UINT ControlColorKind(HWND hwnd);
// The current cursor's name (IDC_* value cast back), 0 when none.
std::uintptr_t CursorName(HCURSOR cursor);

// --- Metrics the presenter sets ---

// The screen's available area (GetSystemMetrics SM_CXSCREEN/SM_CYSCREEN).
void SetScreenSize(int width, int height);
// GetDialogBaseUnits (the system font's average width and height).
void SetDialogBaseUnits(int x, int y);
// The base units of a dialog template's font, used to place its controls;
// without it the system font's units are used. Called by the drawing layer
// or the presenter, which know the real fonts.
using DialogFontUnits = bool (*)(const char* face, int pointSize, int* unitX, int* unitY);
void SetDialogFontUnits(DialogFontUnits function);
// The font a dialog made from a template uses (WM_SETFONT of its controls):
// the drawing layer makes it from the template's face and size.
using DialogFontMaker = HFONT (*)(const char* face, int pointSize);
void SetDialogFontMaker(DialogFontMaker function);
// The model's frame of a top-level window (outer minus client): left, top
// (caption and menu bar included), right, bottom.
RECT FrameInsets(HWND hwnd);

// --- The user's input ---

// A push button, check box or radio button clicked: auto buttons change
// their check first; the parent gets WM_COMMAND (id, BN_CLICKED).
void UserClickButton(HWND button);
// A list box row clicked (single selection: that row becomes the selection;
// multiple: the row's selection toggles) -> LBN_SELCHANGE when LBS_NOTIFY.
// Index -1 or past the end does nothing. Every change of the first visible
// row that the user makes (here or by scrolling) is reported to the list's
// parent: WM_PARENTNOTIFY (WM_VSCROLL, MAKELPARAM(list, id)).
void UserClickListRow(HWND list, int index);
// A row double-clicked: the click, then LBN_DBLCLK (LBS_NOTIFY).
void UserDoubleClickListRow(HWND list, int index);
// The user scrolled the list (wheel, keys or its scrollbar): the first
// visible row, reported to the parent when it changed.
void UserScrollList(HWND list, int topIndex);
// A combobox's list opened (CBN_DROPDOWN, then the list shows) or closed
// (CBN_CLOSEUP).
void UserDropDown(HWND combo);
void UserCloseUp(HWND combo);
// An item picked from a combobox's list: the selection and the edit text
// become the item, then CBN_SELCHANGE.
void UserSelectComboItem(HWND combo, int index);
// The user typed into an edit field or a combobox's edit field: the text
// changes, then EN_CHANGE / CBN_EDITCHANGE.
void UserEditText(HWND hwnd, const char* text);
// A scrollbar: the parent gets WM_HSCROLL (or WM_VSCROLL for SBS_VERT) with
// the code and, for SB_THUMBTRACK / SB_THUMBPOSITION, the thumb position.
// The position itself is left to the program.
void UserScroll(HWND scrollbar, UINT code, int thumbPosition);
// A key on a focused scrollbar, as one complete scroll that ends with
// SB_ENDSCROLL as a let-go does: the arrows a line (left and up towards the
// minimum), Page Up and Page Down a page, Home and End the thumb let go at
// the minimum or the maximum. False for any other key.
bool UserScrollKey(HWND scrollbar, WPARAM virtualKey);
// Mouse input at client pixel (x, y) of `hwnd` (the capture window gets it
// instead, in its own client pixels, when capture is set): mouse messages,
// and for a button press on a child WM_PARENTNOTIFY to its ancestors.
void UserMouse(HWND hwnd, UINT message, WPARAM keys, int x, int y);
// A key: WM_KEYDOWN to the window; in a dialog Enter and Escape become the
// default button and IDCANCEL.
void UserKey(HWND hwnd, WPARAM virtualKey);
// The close button of a top-level window: WM_CLOSE (a dialog: IDCANCEL).
void UserClose(HWND hwnd);
// A menu command chosen: WM_COMMAND (id, 0). A system menu item:
// WM_SYSCOMMAND (id, lParam = MAKELPARAM(x, y) of the pointer on the screen,
// never 0).
void UserMenuCommand(HWND hwnd, UINT id);
void UserSystemCommand(HWND hwnd, UINT id, int screenX, int screenY);
// The user moved or resized a top-level window (client size in pixels;
// outer position on the screen): the model's rect follows, WM_MOVE/WM_SIZE.
void UserPlaced(HWND hwnd, int screenX, int screenY, int clientWidth, int clientHeight);
// The user minimised, maximised or restored it (SW_ commands).
void UserShowState(HWND hwnd, int showCommand);
// The window manager maximised the window (or restored it): only the mark
// changes, the size it gives comes as UserPlaced. `normal...` is where the
// window was before, which it keeps as its restored placement.
void UserMaximized(HWND hwnd, bool maximised, int normalX, int normalY, int normalClientWidth,
                   int normalClientHeight);
// The focus went to a control by the user's click or Tab.
void UserFocus(HWND hwnd);
// Files dropped on a window that accepts them: WM_DROPFILES posted with a
// drop handle (DragQueryFile, DragFinish). False when the window does not
// accept files or the queue is full.
bool UserDropFiles(HWND hwnd, const std::vector<std::string>& paths, int x, int y);
// WM_GETMINMAXINFO's answer for a top-level window (defaults from the screen).
MINMAXINFO SizeLimits(HWND hwnd);

// --- The wait ---

// While a presenter runs the event loop, GetMessage, DialogBox and the modal
// message boxes wait through `wait`: it runs the presenter's event loop until
// `wakeFd` is readable or the deadline (process clock, ns) has passed, and
// may return earlier (after handling any event). Null restores the plain
// wait (poll on the fd).
using WaitFunction = void (*)(int wakeFd, std::optional<std::uint64_t> deadlineNs);
void SetWaitFunction(WaitFunction wait);
// The calling thread's wake descriptor: readable when a post, quit or timer
// change arrived while it was waiting.
int WakeDescriptor();
// Dispatches every message that is waiting now for the calling thread
// (posted ones, paint, due timers), without waiting and leaving a quit
// pending. For loops the model does not run (a native message box).
// Returns the number dispatched.
int DispatchWaiting();
// Between these, a loop the model does not run is open on the calling thread
// (a native message box or menu): every post makes the wake descriptor
// readable, so that the presenter can call dispatchWaiting. They nest.
void BeginNativeModal();
void EndNativeModal();
// Reads away a pending wake of the calling thread's descriptor.
void ClearWake();
// The next deadline of the calling thread's window timers (process clock,
// ns), for a presenter that waits in its own loop.
std::optional<std::uint64_t> NextTimerDeadline();
// The process clock the deadlines use, in ns.
std::uint64_t ClockNowNs();

} // namespace platform::user
