// Window classes and the life of windows: creation, destruction, finding
// them, and the default window procedure.
#include "platform/user/window_state.h"

#include <memory>
#include <mutex>
#include <vector>

using namespace platform::detail;

// Keeps the list of window classes and takes windows from creation to removal. A class must be in
// the list before NewWindow can store a record that points to it; WM_CREATE then lets the window
// procedure refuse the window. DestroyWindow sends WM_DESTROY while the record still exists and
// erases it last. Messages and notices go out with the state lock released, since a window
// procedure may call back into functions that take it. Code that resumes after a message therefore
// looks the handle up again.
BOOL RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return FALSE;
    std::unique_lock lock(State().lock);
    // Checked under the same exclusive lock as the insertion below, so two threads cannot both add
    // one name.
    if (FindClassLocked(wc->lpszClassName)) return FALSE;
    auto cls = std::make_unique<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->proc = wc->lpfnWndProc;
    cls->style = wc->style;
    cls->background = wc->hbrBackground;
    cls->cursor = wc->hCursor;
    cls->icon = wc->hIcon;
    if (wc->lpszMenuName) cls->menuName = wc->lpszMenuName;
    // Each class is its own allocation, so its address holds when the list grows; windows keep a
    // plain pointer to it.
    State().classes.push_back(std::move(cls));
    return TRUE;
}

namespace {

// Creates the window's record; null when the class or parent is bad.
HWND NewWindow(const char* className, const char* text, DWORD style, int x, int y, int width,
               int height, HWND parent, std::uintptr_t menuOrId, HWND owner,
               std::unique_ptr<DialogState> dialog) {
    MessageQueue& queue = CurrentQueue();
    std::unique_lock lock(State().lock);
    const WindowClass* cls = FindClassLocked(className);
    if (!cls) return nullptr;
    // HWND_MESSAGE is a marker rather than a window with a record, so it skips the lookup.
    if (parent && parent != HWND_MESSAGE && !FindWindowLocked(parent)) return nullptr;
    // A child needs a real parent. Without one the style bit is dropped and the window is still
    // created.
    if ((style & WS_CHILD) && (!parent || parent == HWND_MESSAGE)) style &= ~WS_CHILD;
    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->text = text ? text : "";
    // Visibility is left out of the record here; CreateWindowWithOwner calls ShowWindow once
    // WM_CREATE has succeeded.
    w->style = style & ~WS_VISIBLE;
    w->parent = parent;
    w->owner = owner;
    w->queue = &queue;
    // Negative sizes become empty ones: x = 10 with width = -5 gives left and right both 10.
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->normalRect = w->rect;
    w->enabled = (style & WS_DISABLED) == 0;
    w->dialog = std::move(dialog);
    // Taken before the move below, which leaves `w` empty.
    Window* raw = w.get();
    std::uintptr_t handle = State().windows.insert(std::move(w));
    if (handle == 0) return nullptr;
    HWND hwnd = ToHwnd(handle);
    raw->hwnd = hwnd;
    Directory().set(handle, &queue);
    if (raw->isChild()) {
        raw->id = static_cast<int>(menuOrId);
    } else if (parent != HWND_MESSAGE) {
        // For a window that is not a child, menuOrId is a menu handle. Only zero falls back to the
        // class's menu; another value that names no menu leaves the window without one.
        if (FindMenuLocked(ToHmenu(menuOrId)))
            raw->menu = ToHmenu(menuOrId);
        else if (menuOrId == 0 && !cls->menuName.empty())
            raw->menu = LoadMenuLocked(cls->menuName.c_str());
    }
    if (cls->kind == Kind::ScrollBar) raw->scroll[SB_CTL] = ScrollRange{};
    return hwnd;
}

// WM_PARENTNOTIFY to the ancestors of a child.
void NotifyAncestors(HWND child, WPARAM event, LPARAM lParam) {
    HWND cur = child;
    // Each step takes the lock anew, because the handler just called may have destroyed windows.
    // The walk ends after telling the first ancestor that is not a child, or after 64 levels.
    for (int depth = 0; depth < 64; ++depth) {
        HWND parent = nullptr;
        {
            std::shared_lock lock(State().lock);
            Window* w = FindWindowLocked(cur);
            if (!w || !w->isChild()) return;
            Window* p = FindWindowLocked(w->parent);
            // A parent being destroyed is not told about its children, and the walk goes no
            // higher.
            if (!p || p->destroying) return;
            parent = p->hwnd;
        }
        SendMessage(parent, WM_PARENTNOTIFY, event, lParam);
        cur = parent;
    }
}

} // namespace

namespace platform::detail {

HWND CreateWindowWithOwner(const char* className, const char* text, DWORD style, int x, int y,
                           int width, int height, HWND parent, std::uintptr_t menuOrId,
                           void* createParam, HWND owner, std::unique_ptr<DialogState> dialog) {
    HWND hwnd = NewWindow(className, text, style, x, y, width, height, parent, menuOrId, owner,
                          std::move(dialog));
    if (!hwnd) return nullptr;
    // The lParam is the caller's bare createParam, not a structure around it. An answer of -1
    // refuses the window, which is then taken down in the usual way.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(createParam)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed its own window without answering -1.
    if (!IsWindow(hwnd)) return nullptr;
    Notify(Change::Created, hwnd);
    if (style & WS_CHILD)
        NotifyAncestors(
            hwnd, WM_CREATE,
            MAKELPARAM(static_cast<WORD>(HandleValue(hwnd)), static_cast<WORD>(menuOrId)));
    // Checked again because an ancestor's WM_PARENTNOTIFY handler may have destroyed the new
    // window.
    if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
    return hwnd;
}

} // namespace platform::detail

HWND CreateWindow(const char* className, const char* text, DWORD style, int x, int y, int width,
                  int height, HWND parent, std::uintptr_t menuOrId, void* createParam) {
    return CreateWindowWithOwner(className, text, style, x, y, width, height, parent, menuOrId,
                                 createParam, nullptr, nullptr);
}

BOOL DestroyWindow(HWND hwnd) {
    UserState& state = State();
    bool child;
    int id;
    {
        std::unique_lock lock(state.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        // A nested call, say from the window's own WM_DESTROY handler, ends here instead of
        // starting the teardown again.
        if (w->destroying) return TRUE;
        w->destroying = true;
        // Copied now because the lock is released before the ancestors are told.
        child = w->isChild();
        id = w->id;
    }
    if (child)
        NotifyAncestors(hwnd, WM_DESTROY,
                        MAKELPARAM(static_cast<WORD>(HandleValue(hwnd)), static_cast<WORD>(id)));
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // Then the children and owned windows, each with its own WM_DESTROY.
    std::vector<HWND> children;
    {
        // Gathered after WM_DESTROY, so children made by its handler are found too. The handles
        // are copied because each nested DestroyWindow takes the lock and changes the list walked
        // here.
        std::shared_lock lock(state.lock);
        for (std::uintptr_t h : state.windows.order()) {
            Window* c = state.windows.find(h);
            if ((c->parent == hwnd || c->owner == hwnd) && !c->destroying)
                children.push_back(c->hwnd);
        }
    }
    for (HWND c : children)
        DestroyWindow(c);
    // Sent before the erase, while the handle still leads to a record.
    Notify(Change::Destroyed, hwnd);
    bool focusLost = false, captureLost = false;
    {
        std::unique_lock lock(state.lock);
        // Read under the same lock as the erase; the matching notices wait until it is released.
        focusLost = state.focus == hwnd;
        captureLost = state.capture == hwnd;
        if (Window* w = FindWindowLocked(hwnd)) EraseWindowLocked(w);
    }
    if (focusLost) Notify(Change::Focus, nullptr);
    if (captureLost) Notify(Change::Capture, nullptr);
    return TRUE;
}

// A window in the middle of DestroyWindow still counts until its record is erased.
BOOL IsWindow(HWND hwnd) {
    std::shared_lock lock(State().lock);
    return FindWindowLocked(hwnd) != nullptr;
}

// For a window that is not a child this gives the owner, which may be null.
HWND GetParent(HWND hwnd) {
    return ReadWindow(hwnd, HWND{}, [](Window& w) {
        if (w.isChild()) return w.parent;
        return w.owner;
    });
}

// Looks at direct children only; when several share an id, the first in the list's order wins.
HWND GetDlgItem(HWND parent, int id) {
    std::shared_lock lock(State().lock);
    if (!FindWindowLocked(parent)) return nullptr;
    for (std::uintptr_t h : State().windows.order()) {
        Window* w = State().windows.find(h);
        if (w->parent == parent && w->isChild() && w->id == id) return w->hwnd;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    return ReadWindow(hwnd, 0, [](Window& w) { return w.isChild() ? w.id : 0; });
}

// A null argument matches any window, so two nulls give the first one that is neither a child nor
// being destroyed.
HWND FindWindow(const char* className, const char* text) {
    std::shared_lock lock(State().lock);
    for (std::uintptr_t h : State().windows.order()) {
        Window* w = State().windows.find(h);
        if (w->isChild() || w->destroying) continue;
        if (className && !EqualNoCase(w->cls->name, className)) continue;
        if (text && !EqualNoCase(w->text, text)) continue;
        return w->hwnd;
    }
    return nullptr;
}

// Handles are collected under the lock and the callback runs without it, so the callback may
// create or destroy windows. If A has child A1 and is followed by B, the order is A, A1, B.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc || !IsWindow(parent)) return FALSE;
    std::vector<HWND> all;
    {
        std::shared_lock lock(State().lock);
        // Depth first in creation order.
        auto visit = [&](auto& self, HWND of, int depth) -> void {
            if (depth > 64) return;
            for (std::uintptr_t h : State().windows.order()) {
                Window* w = State().windows.find(h);
                if (w->isChild() && w->parent == of) {
                    all.push_back(w->hwnd);
                    self(self, w->hwnd, depth + 1);
                }
            }
        };
        visit(visit, parent, 0);
    }
    // Windows destroyed by an earlier callback are skipped. A zero answer stops the walk, yet the
    // result is still TRUE.
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, lParam)) break;
    return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT: {
        bool ok = WithWindow(hwnd, false, [&](Window& w) {
            const char* text = reinterpret_cast<const char*>(lParam);
            w.text = text ? text : "";
            return true;
        });
        if (ok) Notify(Change::Text, hwnd);
        return ok ? TRUE : FALSE;
    }
    case WM_GETTEXT:
        return ReadWindow(hwnd, 0, [&](Window& w) {
            return CopyText(w.text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
        });
    case WM_GETTEXTLENGTH:
        return GetWindowTextLength(hwnd);
    case WM_SETREDRAW: {
        bool changed = false;
        WithWindow(hwnd, 0, [&](Window& w) {
            changed = w.redraw != (wParam != 0);
            w.redraw = wParam != 0;
            return 0;
        });
        if (changed) Notify(Change::Redraw, hwnd);
        return 0;
    }
    case WM_SETFONT: {
        bool ok = WithWindow(hwnd, false, [&](Window& w) {
            w.font = reinterpret_cast<HFONT>(wParam);
            return true;
        });
        if (ok) {
            Notify(Change::Font, hwnd);
            // The low word of lParam says whether to repaint at once.
            if (LOWORD(static_cast<std::uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_GETFONT:
        return ReadWindow(hwnd, LRESULT{0},
                          [](Window& w) { return reinterpret_cast<LRESULT>(w.font); });
    case WM_PAINT:
        // Marks the whole client area as valid; otherwise the unhandled paint would stay pending.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command: 0xF063 becomes 0xF060, which is SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Goes through WM_CLOSE rather than straight to DestroyWindow, so the window procedure
            // can keep the window open.
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_CTLCOLOR:
        return 0;
    default:
        return 0;
    }
}
