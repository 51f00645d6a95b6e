// What a presenter needs of the window model: observers of its changes, reads
// of its state, the user's input turned into the controls' messages, and the
// metrics a presenter knows.
#include "platform/user/presenter.h"

#include "platform/user/window_state.h"

#include <array>
#include <mutex>

using namespace platform::detail;

namespace {

// One registration. A null observer marks the slot as free.
struct ObserverSlot {
    platform::user::Observer observer = nullptr;
    void* context = nullptr;
    int id = 0;
};
// A fixed number, so Notify can copy the whole table to its stack without allocating. A 17th
// observer is refused.
constexpr std::size_t kObservers = 16;

// Has a mutex of its own, apart from the state lock. Ids keep counting up while slots are reused,
// so an old id does not remove the observer that later took its slot.
struct Observers {
    std::mutex lock;
    std::array<ObserverSlot, kObservers> slots{};
    int nextId = 1;
};
Observers& TheObservers() {
    // Never deleted, so changes can still be reported while static objects are being destroyed.
    static auto* o = new Observers;
    return *o;
}

bool IsAutoRadio(DWORD style) {
    return (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

} // namespace

namespace platform::detail {

void Notify(Change change, HWND hwnd, HMENU menu) {
    // The slots are copied under the mutex and called without it, so an observer may add or remove
    // observers from its callback. The price is that one removed during a round can still receive
    // that event, and its context must last until then.
    std::array<ObserverSlot, kObservers> slots;
    {
        std::lock_guard<std::mutex> lock(TheObservers().lock);
        slots = TheObservers().slots;
    }
    platform::user::ChangeEvent event{change, hwnd, menu};
    for (const ObserverSlot& s : slots)
        if (s.observer) s.observer(event, s.context);
}

} // namespace platform::detail

namespace platform::user {

// Returns 0, which is never a valid id, for a null observer or when all slots are taken.
int AddObserver(Observer observer, void* context) {
    if (!observer) return 0;
    std::lock_guard<std::mutex> lock(TheObservers().lock);
    for (ObserverSlot& s : TheObservers().slots)
        if (!s.observer) {
            s = ObserverSlot{observer, context, TheObservers().nextId++};
            return s.id;
        }
    return 0;
}

void RemoveObserver(int id) {
    std::lock_guard<std::mutex> lock(TheObservers().lock);
    for (ObserverSlot& s : TheObservers().slots)
        if (s.id == id && id != 0) s = ObserverSlot{};
}

// --- Reading the state ---

bool GetWindowInfo(HWND hwnd, WindowInfo* info) {
    if (!info) return false;
    // The fields are filled in one go under the lock, so they belong to the same moment. When
    // there is no such window, *info stays as it was.
    return ReadWindow(hwnd, false, [&](Window& w) {
        info->hwnd = w.hwnd;
        info->parent = w.parent;
        info->owner = w.owner;
        info->kind = w.kind();
        info->className = w.cls->name;
        info->text = w.text;
        // Visible and enabled are kept in fields of their own and are folded into the style here:
        // a visible, disabled window gains both bits, a hidden, enabled one neither.
        info->style = w.style | (w.visible ? WS_VISIBLE : 0) | (w.enabled ? 0 : WS_DISABLED);
        info->id = w.id;
        info->rect = w.rect;
        info->client = ClientRectLocked(w);
        RECT f = FrameInsetsLocked(w);
        // The client area starts where the left and top frame insets end, so this is an offset
        // from the window's corner and not a screen position.
        info->clientOrigin = POINT{f.left, f.top};
        info->visible = w.visible;
        info->enabled = w.enabled;
        info->iconic = w.iconic;
        info->zoomed = w.zoomed;
        info->redraw = w.redraw;
        info->acceptsFiles = w.acceptsFiles;
        info->font = w.font;
        // The handle of a menu destroyed since it was set is reported as no menu.
        info->menu = FindMenuLocked(w.menu) ? w.menu : nullptr;
        info->classStyle = w.cls->style;
        info->classIcon = w.cls->icon;
        info->modal = w.dialog && w.dialog->modal;
        return true;
    });
}

// A snapshot: the lock is gone on return, so a handle in it may already be stale when the caller
// uses it.
std::vector<HWND> AllWindows() {
    std::shared_lock lock(State().lock);
    std::vector<HWND> out;
    for (std::uintptr_t h : State().windows.order())
        out.push_back(ToHwnd(h));
    return out;
}

std::vector<HWND> ChildrenOf(HWND parent) {
    std::shared_lock lock(State().lock);
    std::vector<HWND> out;
    for (std::uintptr_t h : State().windows.order()) {
        Window* w = State().windows.find(h);
        // Only direct children count. A top-level window is left out even if its parent field
        // names this window.
        if (w->isChild() && w->parent == parent) out.push_back(w->hwnd);
    }
    return out;
}

std::vector<ListItem> ListItems(HWND hwnd) {
    return ReadWindow(hwnd, std::vector<ListItem>{}, [](Window& w) { return w.items; });
}

bool GetListState(HWND hwnd, ListState* state) {
    if (!state) return false;
    return ReadWindow(hwnd, false, [&](Window& w) {
        // Other kinds of window are refused before anything is written to *state.
        if (w.cls->kind != Kind::ListBox && w.cls->kind != Kind::ComboBox) return false;
        state->multiple = w.cls->kind == Kind::ListBox && w.multipleSelection();
        state->current = w.current;
        state->caret = w.caret;
        state->topIndex = w.topIndex;
        state->itemHeight = w.itemHeight;
        state->rowsHeight = RowsHeightLocked(w);
        state->visibleRows = VisibleRowsLocked(w);
        state->tabStops = w.tabStops;
        state->dropped = w.dropped;
        return true;
    });
}

bool GetScrollState(HWND hwnd, int bar, ScrollState* state) {
    // `bar` is used as an index into the window's scroll ranges below, so values outside SB_HORZ
    // to SB_CTL must stop here.
    if (!state || bar < SB_HORZ || bar > SB_CTL) return false;
    return ReadWindow(hwnd, false, [&](Window& w) {
        const ScrollRange& s = w.scroll[static_cast<std::size_t>(bar)];
        *state = ScrollState{s.min, s.max, s.pos};
        return true;
    });
}

int ButtonCheck(HWND hwnd) {
    // A missing window reads as 0, the same as an unchecked button.
    return ReadWindow(hwnd, 0, [](Window& w) { return w.check; });
}

std::vector<MenuItemInfo> MenuItems(HMENU menu) {
    // Returns copies, so the caller can go through the items without the lock. A missing menu and
    // an empty one both give an empty list.
    std::shared_lock lock(State().lock);
    std::vector<MenuItemInfo> out;
    if (Menu* m = FindMenuLocked(menu))
        for (const MenuItem& item : m->items)
            out.push_back(MenuItemInfo{item.id, item.text, item.state, item.submenu});
    return out;
}

bool TakeUpdate(HWND hwnd, RECT* rect, bool* erase) {
    // Reading and clearing happen in one step under the lock, so an area invalidated afterwards
    // starts a new update instead of being lost. Once cleared, the message loop makes no further
    // WM_PAINT for this window until then.
    return WithWindow(hwnd, false, [&](Window& w) {
        bool had = w.hasUpdate;
        // Either output may be null. Without a pending update they are set to an empty rectangle
        // and false.
        if (rect) *rect = had ? w.update : RECT{};
        if (erase) *erase = had && w.updateErase;
        w.hasUpdate = false;
        w.updateErase = false;
        w.update = RECT{};
        return had;
    });
}

HBRUSH ClassBackground(HWND hwnd) {
    return ReadWindow(hwnd, HBRUSH{}, [](Window& w) { return w.cls->background; });
}

int FreeWindowPercent() {
    std::shared_lock lock(State().lock);
    std::size_t used = State().windows.size();
    std::size_t capacity = kHandleSpace - 1;
    // The used share is rounded up, so the free share is never overstated. With a capacity of
    // 1000, one window gives (100 + 999) / 1000 = 1 and so 99 percent free; 0 is reached a little
    // before the table is full.
    return static_cast<int>(100 - (used * 100 + capacity - 1) / capacity);
}

UINT ControlColorKind(HWND hwnd) {
    return ReadWindow(hwnd, CTLCOLOR_DLG, [](Window& w) -> UINT {
        switch (w.kind()) {
        case Kind::Button:
            return CTLCOLOR_BTN;
        case Kind::Static:
            return CTLCOLOR_STATIC;
        case Kind::ScrollBar:
            return CTLCOLOR_SCROLLBAR;
        case Kind::ListBox:
            return CTLCOLOR_LISTBOX;
        // A combo box takes the colours of an edit control. Kinds not listed, and missing windows,
        // count as dialogs.
        case Kind::ComboBox:
        case Kind::Edit:
            return CTLCOLOR_EDIT;
        default:
            return CTLCOLOR_DLG;
        }
    });
}

std::uintptr_t CursorName(HCURSOR cursor) {
    return reinterpret_cast<std::uintptr_t>(cursor);
}

// --- Metrics ---

void SetScreenSize(int width, int height) {
    // Sizes that are not positive are ignored and the former ones stay. The change itself is not
    // reported to observers.
    if (width <= 0 || height <= 0) return;
    std::unique_lock lock(State().lock);
    State().screenWidth = width;
    State().screenHeight = height;
}

void SetDialogBaseUnits(int x, int y) {
    if (x <= 0 || y <= 0 || x > 0xFFFF || y > 0xFFFF) return;
    std::unique_lock lock(State().lock);
    State().baseUnitX = x;
    State().baseUnitY = y;
}

RECT FrameInsets(HWND hwnd) {
    // A missing window has no insets, so callers that add them get the bare client size.
    return ReadWindow(hwnd, RECT{}, [](Window& w) { return FrameInsetsLocked(w); });
}

MINMAXINFO SizeLimits(HWND hwnd) {
    MINMAXINFO info{};
    RECT frame = FrameInsets(hwnd);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The side frames are meant to lie off the screen: at 1024x768 with 4-pixel sides the size is
    // 1032x776 at -4,-4. The height also grows by the side widths and not by the top inset.
    info.ptMaxSize = POINT{sw + frame.left + frame.right, sh + frame.left + frame.right};
    info.ptMaxPosition = POINT{-frame.left, -frame.left};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    info.ptMaxTrackSize = info.ptMaxSize;
    // Sent last, so that the window can overrule the defaults filled in above.
    if (IsWindow(hwnd)) SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

// --- The user's input ---

void UserClickButton(HWND button) {
    DWORD style = 0;
    HWND parent = nullptr;
    // Style and parent are copied out under the lock; the messages below are sent without it, as
    // window procedures may take it again.
    bool ok = ReadWindow(button, false, [&](Window& w) {
        style = w.style;
        parent = w.parent;
        return w.cls->kind == Kind::Button && w.enabled;
    });
    if (!ok) return;
    DWORD type = style & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX) {
        // Any check value other than 0 counts as checked, so the click clears it.
        SendMessage(button, BM_SETCHECK, ButtonCheck(button) ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        // All automatic radio buttons directly under the same parent form one set: the clicked one
        // is checked, the rest are cleared.
        for (HWND sibling : ChildrenOf(parent)) {
            DWORD s = 0;
            ReadWindow(sibling, 0, [&](Window& w) {
                // The type bits mean a button type only on a button, so siblings of other kinds
                // get 0 and are passed over.
                s = w.cls->kind == Kind::Button ? w.style : 0;
                return 0;
            });
            if (IsAutoRadio(s))
                SendMessage(sibling, BM_SETCHECK, sibling == button ? BST_CHECKED : BST_UNCHECKED,
                            0);
        }
    }
    // Comes after the check marks have changed, so the parent reads the new state when it handles
    // the click. A group box reports nothing.
    if (type != BS_GROUPBOX) NotifyParent(button, BN_CLICKED);
}

namespace {

bool ListNotifies(HWND list) {
    return ReadWindow(list, false, [](Window& w) { return (w.style & LBS_NOTIFY) != 0; });
}

// The user moved a list box's first visible row: its parent learns of it
// as of a click on it (WM_PARENTNOTIFY, here with WM_VSCROLL, the list and
// its id), so that what it draws beside the rows can follow them.
void ReportTopIndex(HWND list) {
    HWND parent = nullptr;
    int id = 0;
    // The parent and id are read under the lock and used after it. A list that is not a child has
    // nobody to tell.
    ReadWindow(list, 0, [&](Window& w) {
        if (w.isChild()) parent = w.parent;
        id = w.id;
        return 0;
    });
    if (parent && IsWindow(parent))
        SendMessage(parent, WM_PARENTNOTIFY, WM_VSCROLL,
                    MAKELPARAM(static_cast<WORD>(HandleValue(list)), static_cast<WORD>(id)));
}

// The click's effect on the list's state; false when nothing was hit.
bool ClickRow(HWND list, int index) {
    bool hit = false;
    bool scrolled = false;
    // Applies the click in one locked step and only notes what happened; observers and the parent
    // are told after the lock is released.
    bool changed = WithWindow(list, false, [&](Window& w) {
        if (w.cls->kind != Kind::ListBox || !w.enabled || index < 0 ||
            index >= static_cast<int>(w.items.size()))
            return false;
        hit = true;
        // With multiple selection the click toggles just this row and leaves `current` alone.
        // Otherwise the row becomes current and the only one selected.
        if (w.multipleSelection()) {
            w.items[static_cast<std::size_t>(index)].selected =
                !w.items[static_cast<std::size_t>(index)].selected;
        } else {
            w.current = index;
            for (std::size_t i = 0; i < w.items.size(); ++i)
                w.items[i].selected = static_cast<int>(i) == index;
        }
        w.caret = index;
        const int top = w.topIndex;
        // Bringing the clicked row into view may move the first visible row; comparing before and
        // after decides whether the parent hears of a scroll.
        KeepTopIndexLocked(w, index);
        scrolled = top != w.topIndex;
        return true;
    });
    // A click on a row that was already selected is reported too, since any valid hit counts as a
    // change.
    if (changed) Notify(Change::Selection, list);
    if (scrolled) ReportTopIndex(list);
    return hit;
}

} // namespace

void UserClickListRow(HWND list, int index) {
    // Observers have been told by ClickRow before the parent hears of it. The parent is only told
    // if the list has LBS_NOTIFY.
    if (ClickRow(list, index) && ListNotifies(list)) NotifyParent(list, LBN_SELCHANGE);
}

void UserDoubleClickListRow(HWND list, int index) {
    // The double click acts on the row like a single click first, so in a multiple-selection list
    // it toggles the row. The parent then gets the selection change before LBN_DBLCLK.
    if (ClickRow(list, index) && ListNotifies(list)) {
        NotifyParent(list, LBN_SELCHANGE);
        NotifyParent(list, LBN_DBLCLK);
    }
}

void UserScrollList(HWND list, int topIndex) {
    bool changed = WithWindow(list, false, [&](Window& w) {
        if (w.cls->kind != Kind::ListBox) return false;
        int before = w.topIndex;
        w.topIndex = topIndex;
        // The wanted index is stored as it came and then adjusted here. The comparison uses the
        // adjusted value, so a scroll that ends where it began is not reported.
        KeepTopIndexLocked(w, -1);
        return before != w.topIndex;
    });
    if (!changed) return;
    Notify(Change::TopIndex, list);
    ReportTopIndex(list);
}

void UserDropDown(HWND combo) {
    if (!ReadWindow(combo, false,
                    [](Window& w) { return w.cls->kind == Kind::ComboBox && w.enabled; }))
        return;
    // Sent before the list opens, so the parent can still fill it. This is why the combo box is
    // checked first in a separate read and changed in a second step.
    NotifyParent(combo, CBN_DROPDOWN);
    bool changed = WithWindow(combo, false, [](Window& w) {
        bool was = w.dropped;
        w.dropped = true;
        // Observers hear only of a real change; opening an open list again still sends
        // CBN_DROPDOWN but no event.
        return !was;
    });
    if (changed) Notify(Change::DropDown, combo);
}

void UserCloseUp(HWND combo) {
    bool changed = WithWindow(combo, false, [](Window& w) {
        if (w.cls->kind != Kind::ComboBox) return false;
        bool was = w.dropped;
        w.dropped = false;
        // Only a list that was open counts, so closing twice sends a single CBN_CLOSEUP.
        return was;
    });
    if (changed) {
        Notify(Change::DropDown, combo);
        NotifyParent(combo, CBN_CLOSEUP);
    }
}

void UserSelectComboItem(HWND combo, int index) {
    bool changed = WithWindow(combo, false, [&](Window& w) {
        if (w.cls->kind != Kind::ComboBox || !w.enabled || index < 0 ||
            index >= static_cast<int>(w.items.size()))
            return false;
        w.current = index;
        for (std::size_t i = 0; i < w.items.size(); ++i)
            w.items[i].selected = static_cast<int>(i) == index;
        // The item's text becomes the combo box's text, which is why both a selection and a text
        // event follow. Choosing the current item again is reported as well.
        w.text = w.items[static_cast<std::size_t>(index)].text;
        return true;
    });
    if (!changed) return;
    Notify(Change::Selection, combo);
    Notify(Change::Text, combo);
    NotifyParent(combo, CBN_SELCHANGE);
}

void UserEditText(HWND hwnd, const char* text) {
    // Kept outside the lambda because the notification code, chosen after the lock is released,
    // depends on it.
    Kind kind = Kind::Window;
    bool changed = WithWindow(hwnd, false, [&](Window& w) {
        kind = w.cls->kind;
        if ((kind != Kind::Edit && kind != Kind::ComboBox) || !w.enabled) return false;
        std::string t = text ? text : "";
        // A limit of 0 or less means no limit. The cut comes before the comparison below: with
        // limit 4 and text "abcd", typing "abcde" is cut back to "abcd" and nothing is reported.
        if (w.textLimit > 0 && t.size() > static_cast<std::size_t>(w.textLimit))
            t.resize(static_cast<std::size_t>(w.textLimit));
        if (t == w.text) return false;
        w.text = t;
        return true;
    });
    if (!changed) return;
    Notify(Change::Text, hwnd);
    NotifyParent(hwnd, kind == Kind::Edit ? EN_CHANGE : CBN_EDITCHANGE);
}

void UserScroll(HWND scrollbar, UINT code, int thumbPosition) {
    HWND parent = nullptr;
    bool vertical = false;
    // Only an enabled scrollbar that is a child gets any further, since the message goes to its
    // parent.
    if (!ReadWindow(scrollbar, false, [&](Window& w) {
            parent = w.parent;
            vertical = (w.style & SBS_VERT) != 0;
            return w.cls->kind == Kind::ScrollBar && w.isChild() && w.enabled;
        }))
        return;
    // The position has a meaning only for the two thumb codes; the others send 0.
    WORD pos =
        (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<WORD>(thumbPosition) : 0;
    // The scrollbar's own position is not changed here. The parent decides on the new one when it
    // handles the message.
    SendMessage(parent, vertical ? WM_VSCROLL : WM_HSCROLL, code,
                MAKELPARAM(pos, static_cast<WORD>(HandleValue(scrollbar))));
}

bool UserScrollKey(HWND scrollbar, WPARAM virtualKey) {
    ScrollState range;
    // Also supplies the range, whose ends serve as thumb positions for Home and End.
    if (!GetScrollState(scrollbar, SB_CTL, &range)) return false;
    switch (virtualKey) {
    case VK_LEFT:
    case VK_UP:
        UserScroll(scrollbar, SB_LINEUP, 0);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        UserScroll(scrollbar, SB_LINEDOWN, 0);
        break;
    case VK_PRIOR:
        UserScroll(scrollbar, SB_PAGEUP, 0);
        break;
    case VK_NEXT:
        UserScroll(scrollbar, SB_PAGEDOWN, 0);
        break;
    case VK_HOME:
    case VK_END:
        // The programs move their scrollbars by line, page and thumb only.
        UserScroll(scrollbar, SB_THUMBPOSITION, virtualKey == VK_HOME ? range.min : range.max);
        break;
    default:
        // An unhandled key returns before SB_ENDSCROLL, so the parent sees no end without a
        // scroll.
        return false;
    }
    // Each key press is a complete scroll: one action, then its end.
    UserScroll(scrollbar, SB_ENDSCROLL, 0);
    return true;
}

void UserMouse(HWND hwnd, UINT message, WPARAM keys, int x, int y) {
    HWND capture = GetCapture();
    HWND target = hwnd;
    POINT p{x, y};
    // The coordinates arrive in client pixels of `hwnd`. When another window has the mouse capture
    // it gets the message, with the point converted by way of the screen.
    if (capture && capture != hwnd) {
        ClientToScreen(hwnd, &p);
        ScreenToClient(capture, &p);
        target = capture;
    }
    if (!IsWindow(target)) return;
    bool press =
        message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    // While the mouse is captured the ancestors are not told of the press.
    if (press && !capture) {
        // The ancestors of a child learn of the click, in their own client pixels.
        HWND child = target;
        // The walk goes up from the clicked window to the first one that is not a child; the bound
        // keeps it finite whatever the parent links say.
        for (int depth = 0; depth < 64; ++depth) {
            HWND parent = nullptr;
            bool isChild = ReadWindow(child, false, [&](Window& w) {
                parent = w.parent;
                return w.isChild();
            });
            if (!isChild || !IsWindow(parent)) break;
            // Starts again from the original point for each ancestor. For a frameless child at
            // 10,20 in its parent, a click at 5,5 reaches the parent as 15,25.
            POINT q{x, y};
            ClientToScreen(hwnd, &q);
            ScreenToClient(parent, &q);
            SendMessage(parent, WM_PARENTNOTIFY, message,
                        MAKELPARAM(static_cast<WORD>(q.x), static_cast<WORD>(q.y)));
            child = parent;
        }
    }
    // The target gets the press after its ancestors have heard of it. If one of them destroyed the
    // target, SendMessage finds no procedure and does nothing.
    SendMessage(target, message, keys, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

void UserKey(HWND hwnd, WPARAM virtualKey) {
    if (!IsWindow(hwnd)) return;
    // A dialog takes Enter and Escape from any of its controls.
    HWND dialog = nullptr;
    // Climbs from the window itself through its parents until one is a dialog. It ends without one
    // at a window that is not a child, or at a handle that no longer exists.
    for (HWND cur = hwnd; cur && !dialog;) {
        HWND next = nullptr;
        ReadWindow(cur, 0, [&](Window& w) {
            if (w.dialog)
                dialog = w.hwnd;
            else if (w.isChild())
                next = w.parent;
            return 0;
        });
        cur = next;
    }
    // The dialog gets these two keys in place of the control, not in addition to it.
    if (dialog && (virtualKey == VK_RETURN || virtualKey == VK_ESCAPE)) {
        SendMessage(dialog, WM_KEYDOWN, virtualKey, 0);
        return;
    }
    SendMessage(hwnd, WM_KEYDOWN, virtualKey, 0);
}

void UserClose(HWND hwnd) {
    // A disabled window, such as one blocked by a modal dialog, ignores the request.
    if (IsWindow(hwnd) && IsWindowEnabled(hwnd)) SendMessage(hwnd, WM_CLOSE, 0, 0);
}

void UserMenuCommand(HWND hwnd, UINT id) {
    // The id is cut to 16 bits, so the high word is 0, and lParam is 0 as well; that is how a menu
    // command differs from a control's notification.
    if (IsWindow(hwnd) && IsWindowEnabled(hwnd))
        SendMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)), 0);
}

void UserSystemCommand(HWND hwnd, UINT id, int screenX, int screenY) {
    // Disabled windows take no system commands, as with UserClose.
    if (!IsWindow(hwnd) || !IsWindowEnabled(hwnd)) return;
    LPARAM where = MAKELPARAM(static_cast<WORD>(screenX), static_cast<WORD>(screenY));
    // Zero would mean the keyboard chose it.
    if (where == 0) where = MAKELPARAM(1, 0);
    SendMessage(hwnd, WM_SYSCOMMAND, id, where);
}

void UserPlaced(HWND hwnd, int screenX, int screenY, int clientWidth, int clientHeight) {
    RECT frame = FrameInsets(hwnd);
    // The position is that of the frame's corner while the size is the client's, so the insets are
    // added: 300x200 with insets of 4, 23, 4 and 4 gives a window of 308x227. A negative size
    // counts as 0.
    RECT rect{screenX, screenY, screenX + std::max(0, clientWidth) + frame.left + frame.right,
              screenY + std::max(0, clientHeight) + frame.top + frame.bottom};
    PlaceWindow(hwnd, rect, true);
}

void UserShowState(HWND hwnd, int showCommand) {
    ShowWindow(hwnd, showCommand);
}

void UserMaximized(HWND hwnd, bool maximised, int normalX, int normalY, int normalClientWidth,
                   int normalClientHeight) {
    const RECT frame = FrameInsets(hwnd);
    const RECT normal{normalX, normalY,
                      normalX + std::max(0, normalClientWidth) + frame.left + frame.right,
                      normalY + std::max(0, normalClientHeight) + frame.top + frame.bottom};
    // Only records what has already happened on the screen; the window's rectangle is not touched
    // here.
    const bool changed = WithWindow(hwnd, false, [&](Window& w) {
        // A state that is already known is no change, so a repeated report raises no event.
        if (w.zoomed == maximised || w.isChild()) return false;
        w.zoomed = maximised;
        // The normal rectangle is stored only on the way to maximised; leaving that state keeps
        // the one recorded then.
        if (maximised) w.normalRect = normal;
        return true;
    });
    if (changed) Notify(Change::Shown, hwnd);
}

void UserFocus(HWND hwnd) {
    // Setting the focus where it already is would repeat the focus change, so that case is left
    // out.
    if (IsWindow(hwnd) && GetFocus() != hwnd) SetFocus(hwnd);
}

bool UserDropFiles(HWND hwnd, const std::vector<std::string>& paths, int x, int y) {
    std::uintptr_t handle = 0;
    {
        std::unique_lock lock(State().lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w || !w->acceptsFiles || paths.empty()) return false;
        // The paths stay in the shared table and only their handle travels in the message. The
        // receiver releases them with DragFinish.
        handle = State().drops.insert(std::make_unique<Drop>(Drop{paths, POINT{x, y}}));
        if (!handle) return false;
    }
    // Posted once the lock is released, and not sent, so the caller does not wait for the window
    // to handle the files.
    if (PostMessage(hwnd, WM_DROPFILES, handle, 0)) return true;
    // No message carries the handle now, so nobody else would release the entry.
    DragFinish(reinterpret_cast<HDROP>(handle));
    return false;
}

} // namespace platform::user
