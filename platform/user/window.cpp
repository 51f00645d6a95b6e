// Window classes and windows: their life, texts, places, sizes, show state,
// focus, capture, cursors, metrics, scrollbars and update regions.
#include "platform/user/window_state.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace platform::detail {

namespace {

// Frame measures of the model (pixels).
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kCaption = 20;
constexpr int kMenuBar = 22;
constexpr int kScrollBar = 16;

// One row of the built-in class table. The kind lets later code test cls->kind instead of
// comparing class names.
struct ControlClass {
    const char* name;
    WNDPROC proc;
    Kind kind;
};
// These rows go into the class list before an application can add its own. RegisterClass refuses a
// name that is already found, whatever its case, so "button" cannot be registered over "BUTTON".
const ControlClass kControlClasses[] = {
    {"BUTTON", ButtonProc, Kind::Button},          {"STATIC", StaticProc, Kind::Static},
    {"SCROLLBAR", ScrollBarProc, Kind::ScrollBar}, {"EDIT", EditProc, Kind::Edit},
    {"LISTBOX", ListBoxProc, Kind::ListBox},       {"COMBOBOX", ComboBoxProc, Kind::ComboBox},
    {"QuarnDialog", DialogProc, Kind::Dialog},
};

// Runs once, from the static in State(). It takes no lock because no other thread can reach the
// new state until that static is initialised.
UserState* CreateState() {
    auto* state = new UserState;
    for (const ControlClass& c : kControlClasses) {
        auto cls = std::make_unique<WindowClass>();
        cls->name = c.name;
        cls->proc = c.proc;
        cls->kind = c.kind;
        state->classes.push_back(std::move(cls));
    }
    return state;
}

// Ends the calling thread's queue when the thread ends.
struct QueueHolder {
    // Stays null until the thread first calls CurrentQueue, so a thread that never needed a queue
    // has nothing to undo at its end.
    MessageQueue* queue = nullptr;
    QueueHolder() = default;
    // A copy would put the same queue on the spare list twice, and two threads could then share
    // it.
    QueueHolder(const QueueHolder&) = delete;
    QueueHolder& operator=(const QueueHolder&) = delete;
    // Runs at thread exit. The queue object is parked for a later thread rather than deleted, so a
    // pointer read earlier still points to a live MessageQueue, though perhaps one that by then
    // serves another thread.
    ~QueueHolder() {
        if (!queue) return;
        UserState& state = State();
        std::unique_lock lock(state.lock);
        // Has to come before the queue is parked: erasing a window removes its timers from this
        // queue and clears its directory entry, so no old handle leads to the queue once another
        // thread has taken it over.
        DropWindowsOfQueueLocked(queue);
        std::erase(state.queues, queue);
        queue->reset();
        state.spareQueues.push_back(queue);
    }
};
thread_local QueueHolder currentQueue;

// Removes a window's record and what hangs on it. The caller holds the lock exclusively. No
// message or notice is sent from here, so callers that owe one send it themselves after unlocking.
// Treat w as dangling on return.
void EraseWindowLocked(Window* w) {
    UserState& state = State();
    Directory().set(HandleValue(w->hwnd), nullptr);
    w->queue->removeTimersOf(w->hwnd);
    DestroyMenuLocked(w->menu);
    DestroyMenuLocked(w->systemMenu);
    // Each of the three is cleared just when it names this window. A caller that must report a
    // lost focus or capture has to read them before calling, as DestroyWindow does.
    if (state.focus == w->hwnd) state.focus = nullptr;
    if (state.active == w->hwnd) state.active = nullptr;
    if (state.capture == w->hwnd) state.capture = nullptr;
    // Comes last because the steps above still read w.
    state.windows.erase(HandleValue(w->hwnd));
}

// The scroll state of `bar`, or null when the window has no such bar.
ScrollRange* ScrollBarLocked(HWND hwnd, int bar) {
    Window* w = FindWindowLocked(hwnd);
    if (!w || bar < SB_HORZ || bar > SB_CTL) return nullptr;
    // SB_CTL belongs to windows of the scroll bar class alone. The horizontal and vertical slots
    // are given for a window of any kind, whatever its style. The range check above also keeps
    // `bar` a valid index into scroll.
    if (bar == SB_CTL && w->cls->kind != Kind::ScrollBar) return nullptr;
    return &w->scroll[static_cast<std::size_t>(bar)];
}

// A message-only window is neither a child nor top-level, so ShowWindow does not minimise,
// maximise or activate it.
bool IsTopLevel(const Window& w) {
    return !w.isChild() && w.parent != HWND_MESSAGE;
}

LONG Width(const RECT& r) {
    return r.right - r.left;
}
LONG Height(const RECT& r) {
    return r.bottom - r.top;
}

// Initialised at compile time, so it can be used during static construction and each access goes
// without an initialisation guard.
constinit QueueDirectory directory;

} // namespace

QueueDirectory& Directory() {
    return directory;
}

// Stores the queue of a window handle in a two-level table: handle / kChunk picks the chunk,
// handle % kChunk the slot. Handle 0 and handles past the table are ignored. Callers hold the
// state lock exclusively, so writers do not race and the relaxed load of the chunk pointer is
// enough.
void QueueDirectory::set(std::uintptr_t handle, MessageQueue* queue) {
    if (handle == 0 || handle >= kHandleSpace) return;
    std::atomic<MessageQueue*>* chunk = chunks_[handle / kChunk].load(std::memory_order_relaxed);
    if (!chunk) {
        // Clearing a handle whose chunk was never made needs no chunk.
        if (!queue) return;
        // The slots start as null, and the release store below publishes the chunk after that, so
        // a reader that loads the pointer with acquire cannot meet unset slots.
        chunk = new std::atomic<MessageQueue*>[kChunk]();
        chunks_[handle / kChunk].store(chunk, std::memory_order_release);
    }
    chunk[handle % kChunk].store(queue, std::memory_order_release);
}

// The state is created on first use, which the language makes thread-safe, and is never deleted.
// The QueueHolder destructors of ending threads can therefore still use it late in the life of the
// process.
UserState& State() {
    static UserState* state = CreateState();
    return *state;
}

// A null b matches nothing, so looking up a null class name finds no class.
bool EqualNoCase(const std::string& a, const char* b) {
    return b && strcasecmp(a.c_str(), b) == 0;
}

// `size` counts the terminator, the result does not. "Hello" with size 4 gives n = min(5, 3) = 3,
// stores "Hel" and its terminator, and returns 3. Size 1 stores an empty string; a null buffer or
// a size of 0 or less writes nothing.
int CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Gives the calling thread its queue, reusing a parked one before making a new one. The first call
// on a thread takes the state lock exclusively, so it must not be made with that lock held.
MessageQueue& CurrentQueue() {
    if (!currentQueue.queue) {
        UserState& state = State();
        std::unique_lock lock(state.lock);
        MessageQueue* queue;
        if (state.spareQueues.empty()) {
            queue = new MessageQueue;
        } else {
            queue = state.spareQueues.back();
            state.spareQueues.pop_back();
            queue->reset();
        }
        state.queues.push_back(queue);
        currentQueue.queue = queue;
    }
    return *currentQueue.queue;
}

void DropWindowsOfQueueLocked(MessageQueue* queue) {
    // The list is copied because erasing windows changes it while the loop runs. Each handle is
    // looked up again and skipped if it is gone.
    std::vector<std::uintptr_t> handles = State().windows.order();
    for (std::uintptr_t h : handles) {
        Window* w = State().windows.find(h);
        if (w && w->queue == queue) EraseWindowLocked(w);
    }
}

// The first class whose name matches without regard to case. Classes sit behind unique_ptr, so a
// growing list does not move them and the pointer kept in Window::cls stays good.
const WindowClass* FindClassLocked(const char* name) {
    for (const auto& cls : State().classes)
        if (EqualNoCase(cls->name, name)) return cls.get();
    return nullptr;
}

// The result is four border widths, not a rectangle. A window with WS_THICKFRAME, a full caption
// and a menu gets f = 4 and top = 4 + 20 + 22 = 46, so {4, 46, 4, 4}. A child has at most a
// one-pixel border, and its caption and menu are not counted.
RECT FrameInsetsLocked(const Window& w) {
    if (w.parent == HWND_MESSAGE) return RECT{};
    if (w.isChild()) {
        int b = (w.style & WS_BORDER) ? 1 : 0;
        return RECT{b, b, b, b};
    }
    // The first match wins: 4 for a thick frame, 3 for a modal dialog frame or WS_DLGFRAME without
    // WS_BORDER, then 1 for WS_BORDER. A full caption contains WS_BORDER, so without a thicker
    // frame it ends up with 1.
    int f = 0;
    if (w.style & WS_THICKFRAME)
        f = kThickFrame;
    else if ((w.dialog && (w.style & DS_MODALFRAME)) || (w.style & WS_CAPTION) == WS_DLGFRAME)
        f = kDialogFrame;
    else if (w.style & WS_BORDER)
        f = 1;
    int top = f;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. A plain non-zero test would give
    // a caption to a window that has just a border.
    if ((w.style & WS_CAPTION) == WS_CAPTION) top += kCaption;
    // The handle is looked up as well, so a window whose menu no longer exists loses the height of
    // the bar.
    if (w.menu && FindMenuLocked(w.menu)) top += kMenuBar;
    return RECT{f, top, f, f};
}

// Client coordinates start at 0, 0, so right and bottom are the width and height. A window smaller
// than its frame gets 0: width 6 with a thick frame is 6 - 4 - 4 = -2, clamped to 0.
RECT ClientRectLocked(const Window& w) {
    RECT f = FrameInsetsLocked(w);
    LONG width = std::max<LONG>(0, Width(w.rect) - f.left - f.right);
    LONG height = std::max<LONG>(0, Height(w.rect) - f.top - f.bottom);
    return RECT{0, 0, width, height};
}

// A child's rectangle is relative to its parent's client area, so the origins are added up through
// the parents. A top-level window at 100, 50 with a thick frame and caption has its client origin
// at 104, 74; a borderless child at 10, 10 inside it then gets 114, 84.
POINT ClientOriginOnScreenLocked(const Window& w) {
    RECT f = FrameInsetsLocked(w);
    POINT p{w.rect.left + f.left, w.rect.top + f.top};
    if (w.isChild()) {
        if (Window* parent = FindWindowLocked(w.parent)) {
            POINT o = ClientOriginOnScreenLocked(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

// Every window from w up to its top-level ancestor must have its visible flag set. A missing
// parent, a message-only window or a chain longer than 64 counts as not visible; the limit also
// ends the loop should the chain form a ring.
bool IsVisibleLocked(const Window& w) {
    const Window* cur = &w;
    for (int depth = 0; cur && depth < 64; ++depth) {
        if (!cur->visible || cur->parent == HWND_MESSAGE) return false;
        if (!cur->isChild()) return true;
        cur = FindWindowLocked(cur->parent);
    }
    return false;
}

} // namespace platform::detail

using namespace platform::detail;

// Fails for a missing procedure, an empty name or a name already taken, built-in ones included.
BOOL RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return FALSE;
    std::unique_lock lock(State().lock);
    if (FindClassLocked(wc->lpszClassName)) return FALSE;
    auto cls = std::make_unique<WindowClass>();
    // The names are copied, so the caller's WNDCLASS and its strings may go away after the call.
    cls->name = wc->lpszClassName;
    cls->proc = wc->lpfnWndProc;
    cls->style = wc->style;
    cls->background = wc->hbrBackground;
    cls->cursor = wc->hCursor;
    cls->icon = wc->hIcon;
    if (wc->lpszMenuName) cls->menuName = wc->lpszMenuName;
    State().classes.push_back(std::move(cls));
    return TRUE;
}

namespace {

// Creates the window's record; null when the class or parent is bad.
HWND NewWindow(const char* className, const char* text, DWORD style, int x, int y, int width,
               int height, HWND parent, std::uintptr_t menuOrId, HWND owner,
               std::unique_ptr<DialogState> dialog) {
    // Fetched before the lock is taken, because CurrentQueue may take the same lock itself. The
    // window belongs to the queue of the thread that creates it.
    MessageQueue& queue = CurrentQueue();
    std::unique_lock lock(State().lock);
    const WindowClass* cls = FindClassLocked(className);
    if (!cls) return nullptr;
    if (parent && parent != HWND_MESSAGE && !FindWindowLocked(parent)) return nullptr;
    // A child needs a real parent. Without one the window loses WS_CHILD, and menuOrId is no
    // longer taken as a child id.
    if ((style & WS_CHILD) && (!parent || parent == HWND_MESSAGE)) style &= ~WS_CHILD;
    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->text = text ? text : "";
    // WS_VISIBLE is held back here. CreateWindowWithOwner shows the window once WM_CREATE has been
    // accepted.
    w->style = style & ~WS_VISIBLE;
    w->parent = parent;
    w->owner = owner;
    w->queue = &queue;
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->normalRect = w->rect;
    w->enabled = (style & WS_DISABLED) == 0;
    w->dialog = std::move(dialog);
    // The table takes over the unique_ptr, so the rest of the setup works through this plain
    // pointer while the lock is still held.
    Window* raw = w.get();
    std::uintptr_t handle = State().windows.insert(std::move(w));
    if (handle == 0) return nullptr;
    HWND hwnd = ToHwnd(handle);
    raw->hwnd = hwnd;
    // Done under the same lock as the insert, so the window table and the directory agree for
    // whoever takes the lock next.
    Directory().set(handle, &queue);
    // menuOrId has two meanings: an id for a child, a menu handle for a top-level window. With 0
    // the class menu is loaded if it has one; a non-zero value that is no known menu leaves the
    // window without a menu.
    if (raw->isChild()) {
        raw->id = static_cast<int>(menuOrId);
    } else if (parent != HWND_MESSAGE) {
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
    // Climbs from the nearest parent to the top-level window, at most 64 steps. Each step looks
    // the window up afresh, because the handler of the last message may have destroyed it.
    for (int depth = 0; depth < 64; ++depth) {
        HWND parent = nullptr;
        {
            // The lock covers the lookup alone and is released before SendMessage, whose handler
            // may call functions that take it.
            std::shared_lock lock(State().lock);
            Window* w = FindWindowLocked(cur);
            if (!w || !w->isChild()) return;
            Window* p = FindWindowLocked(w->parent);
            // A parent that is being destroyed is not told about its children. DestroyWindow marks
            // the parent first, so the children it takes down afterwards stop here.
            if (!p || p->destroying) return;
            parent = p->hwnd;
        }
        SendMessage(parent, WM_PARENTNOTIFY, event, lParam);
        cur = parent;
    }
}

} // namespace

namespace platform::detail {

// Creates the record, then sends WM_CREATE, reports Created, tells the ancestors and shows the
// window last. The handle is already valid while WM_CREATE is handled, so the procedure can use it
// there.
HWND CreateWindowWithOwner(const char* className, const char* text, DWORD style, int x, int y,
                           int width, int height, HWND parent, std::uintptr_t menuOrId,
                           void* createParam, HWND owner, std::unique_ptr<DialogState> dialog) {
    HWND hwnd = NewWindow(className, text, style, x, y, width, height, parent, menuOrId, owner,
                          std::move(dialog));
    if (!hwnd) return nullptr;
    // An answer of -1 refuses the window. It goes through the full DestroyWindow, so its procedure
    // still gets WM_DESTROY.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(createParam)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed its own window. In that case Created is not
    // reported.
    if (!IsWindow(hwnd)) return nullptr;
    Notify(Change::Created, hwnd);
    if (style & WS_CHILD)
        NotifyAncestors(
            hwnd, WM_CREATE,
            MAKELPARAM(static_cast<WORD>(HandleValue(hwnd)), static_cast<WORD>(menuOrId)));
    // SW_SHOWNA shows the window without activating it. The check is repeated because a parent's
    // handler may have destroyed the window in the meantime.
    if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
    return hwnd;
}

} // namespace platform::detail

// Passes no owner, so GetParent answers null for a top-level window made this way. DestroyWindow
// still takes it down with `parent`, since it compares that field too.
HWND CreateWindow(const char* className, const char* text, DWORD style, int x, int y, int width,
                  int height, HWND parent, std::uintptr_t menuOrId, void* createParam) {
    return CreateWindowWithOwner(className, text, style, x, y, width, height, parent, menuOrId,
                                 createParam, nullptr, nullptr);
}

// Marks the window, tells its ancestors, sends WM_DESTROY, destroys children and owned windows,
// and erases the record last. The record can thus still be found during all of these steps, and
// the lock is not held while messages are sent.
BOOL DestroyWindow(HWND hwnd) {
    UserState& state = State();
    bool child;
    int id;
    {
        std::unique_lock lock(state.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        // A second call, for instance from the window's own WM_DESTROY handler, ends here instead
        // of starting the sequence again.
        if (w->destroying) return TRUE;
        w->destroying = true;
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
        // The list is taken after WM_DESTROY was handled, so it includes windows that handler
        // created and leaves out those it destroyed.
        std::shared_lock lock(state.lock);
        for (std::uintptr_t h : state.windows.order()) {
            Window* c = state.windows.find(h);
            if ((c->parent == hwnd || c->owner == hwnd) && !c->destroying)
                children.push_back(c->hwnd);
        }
    }
    // Destroying one window may take down others in the list; for those DestroyWindow finds no
    // record and returns FALSE.
    for (HWND c : children)
        DestroyWindow(c);
    Notify(Change::Destroyed, hwnd);
    bool focusLost = false, captureLost = false;
    {
        std::unique_lock lock(state.lock);
        // Read before the erase, which clears both. The notices wait until the lock is released.
        focusLost = state.focus == hwnd;
        captureLost = state.capture == hwnd;
        if (Window* w = FindWindowLocked(hwnd)) EraseWindowLocked(w);
    }
    if (focusLost) Notify(Change::Focus, nullptr);
    if (captureLost) Notify(Change::Capture, nullptr);
    return TRUE;
}

// True also for a window in the middle of DestroyWindow, until its record is erased. Without the
// lock the answer may be outdated as soon as it is returned.
BOOL IsWindow(HWND hwnd) {
    std::shared_lock lock(State().lock);
    return FindWindowLocked(hwnd) != nullptr;
}

// For a window that is not a child this is its owner, so HWND_MESSAGE is not handed out as a
// parent.
HWND GetParent(HWND hwnd) {
    return ReadWindow(hwnd, HWND{}, [](Window& w) {
        if (w.isChild()) return w.parent;
        return w.owner;
    });
}

// Looks at direct children and not deeper. If several share the id, the first in the table's order
// is returned.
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

// A null class name or text matches anything; otherwise the whole string has to match, without
// regard to case. Children and windows being destroyed are passed over.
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

// Collects the handles under the lock and calls proc after releasing it, so proc may create or
// destroy windows. Windows it creates are not visited, and destroyed ones are skipped. With
// children A and B, and A1 inside A, the order is A, A1, B. The result is TRUE even when proc
// stops the walk.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc || !IsWindow(parent)) return FALSE;
    std::vector<HWND> all;
    {
        std::shared_lock lock(State().lock);
        // Depth first in creation order.
        auto visit = [&](auto& self, HWND of, int depth) -> void {
            // Bounds the recursion, as the limits of 64 do in the loops that climb the parents.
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
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, lParam)) break;
    return TRUE;
}

int GetClassName(HWND hwnd, char* buffer, int size) {
    return ReadWindow(hwnd, 0, [&](Window& w) { return CopyText(w.cls->name, buffer, size); });
}

// Goes through WM_SETTEXT so that the window's procedure can act on the new text; DefWindowProc is
// what stores it. GetWindowText, in contrast, reads the stored text without sending a message.
BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!IsWindow(hwnd)) return FALSE;
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
    return ReadWindow(hwnd, 0, [&](Window& w) { return CopyText(w.text, buffer, size); });
}

int GetWindowTextLength(HWND hwnd) {
    return ReadWindow(hwnd, 0, [](Window& w) { return static_cast<int>(w.text.size()); });
}

// Returns whether the window was disabled before, not whether the call worked. WM_ENABLE and the
// notice are sent just for a real change, so repeated calls are silent.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool changed = false;
    BOOL wasDisabled = WithWindow(hwnd, FALSE, [&](Window& w) {
        BOOL before = !w.enabled;
        changed = w.enabled != (enable != FALSE);
        w.enabled = enable != FALSE;
        return before;
    });
    if (changed) {
        SendMessage(hwnd, WM_ENABLE, enable != FALSE, 0);
        Notify(Change::Enabled, hwnd);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    return ReadWindow(hwnd, FALSE, [](Window& w) { return w.enabled ? TRUE : FALSE; });
}

// --- Places and sizes ---

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        *rect = w.rect;
        if (w.isChild())
            if (Window* parent = FindWindowLocked(w.parent)) {
                // A child's rectangle is kept relative to its parent's client area. With the
                // parent's client origin at 104, 74, {10, 10, 60, 30} becomes {114, 84, 164, 104}.
                POINT o = ClientOriginOnScreenLocked(*parent);
                rect->left += o.x;
                rect->right += o.x;
                rect->top += o.y;
                rect->bottom += o.y;
            }
        return TRUE;
    });
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        *rect = ClientRectLocked(w);
        return TRUE;
    });
}

namespace platform::detail {

// Moves the window to `rect` and sends what follows from it.
void PlaceWindow(HWND hwnd, RECT rect, bool redraw) {
    // All differences are worked out in one step on the record and reported afterwards, in the
    // order WM_MOVE, Placed, TopIndex, Resized, WM_SIZE.
    bool moved = false, sized = false, clientSized = false, redrawAll = false, topMoved = false;
    RECT client{};
    bool iconic = false, zoomed = false;
    if (!WithWindow(hwnd, false, [&](Window& w) {
            // A rectangle with crossed edges shrinks to zero size at its left and top edge.
            rect.right = std::max(rect.right, rect.left);
            rect.bottom = std::max(rect.bottom, rect.top);
            RECT before = ClientRectLocked(w);
            moved = rect.left != w.rect.left || rect.top != w.rect.top;
            sized = Width(rect) != Width(w.rect) || Height(rect) != Height(w.rect);
            w.rect = rect;
            // The normal rectangle follows the window just while it is neither minimised nor
            // maximised. ShowWindow relies on this: it sets zoomed before placing the maximised
            // window, so the rectangle to restore to survives.
            if (!w.iconic && !w.zoomed) w.normalRect = rect;
            client = ClientRectLocked(w);
            // Both client rectangles start at 0, 0, so comparing right and bottom compares sizes.
            // A pure move sends no WM_SIZE.
            clientSized = client.right != before.right || client.bottom != before.bottom;
            if (clientSized && w.cls->kind == Kind::ListBox) {
                // A taller list shows more rows: its first row may move up.
                int top = w.topIndex;
                KeepTopIndexLocked(w, -1);
                topMoved = top != w.topIndex;
            }
            redrawAll = clientSized && (w.cls->style & (CS_HREDRAW | CS_VREDRAW));
            // Told its size now, it is not told again at its first show.
            if (clientSized) w.needsSize = false;
            iconic = w.iconic;
            zoomed = w.zoomed;
            return true;
        }))
        return;
    if (moved) {
        POINT o;
        {
            std::shared_lock lock(State().lock);
            Window* w = FindWindowLocked(hwnd);
            if (!w) return;
            // WM_MOVE carries the origin of the client area, not of the frame. For a child it is
            // relative to the parent's client area.
            RECT f = FrameInsetsLocked(*w);
            o = POINT{w->rect.left + f.left, w->rect.top + f.top};
        }
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
    }
    if (moved || sized) Notify(Change::Placed, hwnd);
    if (topMoved) Notify(Change::TopIndex, hwnd);
    if (clientSized) {
        // Minimised wins over maximised, since a window minimised from the maximised state has
        // both flags set.
        WPARAM kind = iconic ? SIZE_MINIMIZED : zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Notify(Change::Resized, hwnd);
        SendMessage(hwnd, WM_SIZE, kind,
                    MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
        if (redrawAll && redraw) InvalidateRect(hwnd, nullptr, TRUE);
    }
}

} // namespace platform::detail

// Starts from the current rectangle and replaces the parts the flags allow, then leaves messages
// and notices to PlaceWindow. The insertAfter argument is not used.
BOOL SetWindowPos(HWND hwnd, HWND /*insertAfter*/, int x, int y, int width, int height,
                  UINT flags) {
    RECT rect;
    if (!ReadWindow(hwnd, false, [&](Window& w) {
            rect = w.rect;
            return true;
        }))
        return FALSE;
    if (!(flags & SWP_NOMOVE)) {
        // Moving keeps the size: {10, 10, 60, 30} moved to 100, 100 becomes {100, 100, 150, 120}.
        // The size step below then measures from the new left and top.
        LONG wdt = rect.right - rect.left, hgt = rect.bottom - rect.top;
        rect = RECT{x, y, x + wdt, y + hgt};
    }
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + std::max(0, width);
        rect.bottom = rect.top + std::max(0, height);
    }
    PlaceWindow(hwnd, rect, !(flags & SWP_NOREDRAW));
    // Showing comes after placing, so the window appears at its new place. With both flags set it
    // ends up hidden.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {

// The outer rectangle of a maximised top-level window (WM_GETMINMAXINFO).
RECT MaximisedRect(HWND hwnd) {
    MINMAXINFO info = platform::user::sizeLimits(hwnd);
    return RECT{info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxPosition.x + info.ptMaxSize.x,
                info.ptMaxPosition.y + info.ptMaxSize.y};
}

} // namespace

// Works out the new flags, stores them, then sends the messages and moves the window where the
// state calls for it. Returns whether the window was visible before, so FALSE does not mean
// failure.
BOOL ShowWindow(HWND hwnd, int command) {
    bool wasVisible = false, topLevel = false, wasIconic = false, wasZoomed = false;
    RECT normal{};
    if (!ReadWindow(hwnd, false, [&](Window& w) {
            wasVisible = w.visible;
            topLevel = IsTopLevel(w);
            wasIconic = w.iconic;
            wasZoomed = w.zoomed;
            normal = w.normalRect;
            return true;
        }))
        return FALSE;
    bool show = command != SW_HIDE;
    bool iconic = wasIconic, zoomed = wasZoomed;
    // For a child or message-only window the command just shows or hides; the minimised and
    // maximised flags stay as they were.
    if (topLevel) switch (command) {
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            // zoomed is left alone, so SW_RESTORE brings a window minimised while maximised back
            // to maximised. A second SW_RESTORE then clears zoomed too.
            iconic = true;
            break;
        case SW_SHOWMAXIMIZED:
            iconic = false;
            zoomed = true;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            // Restore brings a minimised window back to its earlier state.
            if (command == SW_RESTORE && wasIconic)
                iconic = false;
            else
                iconic = zoomed = false;
            break;
        default:
            break;
        }
    // The flags must be stored before PlaceWindow runs, because it reads them to choose the
    // WM_SIZE kind and to decide whether normalRect follows.
    WithWindow(hwnd, 0, [&](Window& w) {
        w.visible = show;
        w.iconic = iconic;
        w.zoomed = zoomed;
        return 0;
    });
    if (show != wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
    // Tests and clears the flag in one step, so a handler that calls ShowWindow again does not
    // cause a second first-show report. Hiding leaves the flag untouched.
    bool first = show && WithWindow(hwnd, false, [](Window& w) {
                     bool needed = w.needsSize;
                     w.needsSize = false;
                     return needed;
                 });
    if (first) {
        // A window's first show tells it its size and place.
        RECT client{};
        GetClientRect(hwnd, &client);
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
        RECT frame = platform::user::frameInsets(hwnd);
        RECT r{};
        ReadWindow(hwnd, 0, [&](Window& w) {
            r = w.rect;
            return 0;
        });
        SendMessage(hwnd, WM_MOVE, 0,
                    MAKELPARAM(static_cast<WORD>(r.left + frame.left),
                               static_cast<WORD>(r.top + frame.top)));
    }
    bool stateChanged = show != wasVisible || iconic != wasIconic || zoomed != wasZoomed;
    if (stateChanged) Notify(Change::Shown, hwnd);
    // Entering or leaving the maximised state changes the rectangle, so PlaceWindow sends the
    // messages. Minimising, or coming back from it with zoomed unchanged, leaves the rectangle as
    // it is, so WM_SIZE is sent directly, with size 0 when minimised.
    if (zoomed && !wasZoomed && !iconic) {
        PlaceWindow(hwnd, MaximisedRect(hwnd), true);
    } else if (!zoomed && wasZoomed && !iconic) {
        PlaceWindow(hwnd, normal, true);
    } else if (iconic != wasIconic) {
        RECT client{};
        GetClientRect(hwnd, &client);
        SendMessage(
            hwnd, WM_SIZE,
            iconic   ? SIZE_MINIMIZED
            : zoomed ? SIZE_MAXIMIZED
                     : SIZE_RESTORED,
            iconic ? 0
                   : MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    }
    if (show && !wasVisible) InvalidateRect(hwnd, nullptr, TRUE);
    // Activation comes last, and just for a top-level window that was hidden before and whose
    // command is not one of those that show without activating.
    if (show && topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
        command != SW_SHOWMINNOACTIVE && !wasVisible)
        SetActiveWindow(hwnd);
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    return ReadWindow(hwnd, FALSE, [](Window& w) { return IsVisibleLocked(w) ? TRUE : FALSE; });
}

BOOL IsIconic(HWND hwnd) {
    return ReadWindow(hwnd, FALSE, [](Window& w) { return w.iconic ? TRUE : FALSE; });
}

BOOL IsZoomed(HWND hwnd) {
    return ReadWindow(hwnd, FALSE, [](Window& w) { return w.zoomed ? TRUE : FALSE; });
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* p) {
    if (!p) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        p->length = sizeof(WINDOWPLACEMENT);
        p->flags = 0;
        // Minimised is tested first because a window can be minimised and maximised at once.
        p->showCmd = w.iconic ? SW_SHOWMINIMIZED : w.zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        p->ptMinPosition = POINT{-1, -1};
        p->ptMaxPosition = POINT{-1, -1};
        p->rcNormalPosition = w.normalRect;
        return TRUE;
    });
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* p) {
    if (!p || !IsWindow(hwnd)) return FALSE;
    // Stored before ShowWindow is called, which reads normalRect as the place to restore to. A
    // minimised or maximised window thus takes up the new rectangle when it returns to normal.
    WithWindow(hwnd, 0, [&](Window& w) {
        w.normalRect = p->rcNormalPosition;
        return 0;
    });
    if (!IsIconic(hwnd) && !IsZoomed(hwnd)) PlaceWindow(hwnd, p->rcNormalPosition, true);
    ShowWindow(hwnd, static_cast<int>(p->showCmd));
    return TRUE;
}

// Adds the origin of the client area on the screen, and ScreenToClient subtracts the same origin.
// With the origin at 104, 74 the client point 5, 5 is 109, 79 on the screen.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        POINT o = ClientOriginOnScreenLocked(w);
        point->x += o.x;
        point->y += o.y;
        return TRUE;
    });
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        POINT o = ClientOriginOnScreenLocked(w);
        point->x -= o.x;
        point->y -= o.y;
        return TRUE;
    });
}

// --- Focus, activation, capture, cursor ---

HWND SetFocus(HWND hwnd) {
    HWND previous;
    {
        std::unique_lock lock(State().lock);
        previous = State().focus;
        // An unknown handle leaves the focus where it is. Null is allowed and takes the focus away
        // from all windows.
        if (hwnd && !FindWindowLocked(hwnd)) return previous;
        if (previous == hwnd) return previous;
        // Stored before the messages go out, so a WM_KILLFOCUS handler that calls GetFocus already
        // sees the new window.
        State().focus = hwnd;
    }
    if (previous && IsWindow(previous))
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    Notify(Change::Focus, hwnd);
    return previous;
}

HWND GetFocus() {
    std::shared_lock lock(State().lock);
    return State().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND previous;
    {
        std::unique_lock lock(State().lock);
        previous = State().active;
        Window* w = FindWindowLocked(hwnd);
        // Children and message-only windows cannot be active. The previous window is returned in
        // this case too, so the result does not tell whether anything changed.
        if (!w || w->isChild() || w->parent == HWND_MESSAGE) return previous;
        if (previous == hwnd) return previous;
        State().active = hwnd;
    }
    // WM_ACTIVATE goes to the window losing activation first, with 0, and then to the new one,
    // with 1.
    if (previous && IsWindow(previous)) SendMessage(previous, WM_ACTIVATE, 0, 0);
    SendMessage(hwnd, WM_ACTIVATE, 1, 0);
    Notify(Change::Activated, hwnd);
    return previous;
}

HWND GetActiveWindow() {
    std::shared_lock lock(State().lock);
    return State().active;
}

// The capture changes hands without a message to either window; the change is reported through
// Notify, and not at all when the window already had it.
HWND SetCapture(HWND hwnd) {
    HWND previous;
    {
        std::unique_lock lock(State().lock);
        previous = State().capture;
        if (!FindWindowLocked(hwnd)) return previous;
        State().capture = hwnd;
    }
    if (previous != hwnd) Notify(Change::Capture, hwnd);
    return previous;
}

// Returns TRUE even if no window had the capture, but reports a change just when one did.
BOOL ReleaseCapture() {
    HWND previous;
    {
        std::unique_lock lock(State().lock);
        previous = State().capture;
        State().capture = nullptr;
    }
    if (previous) Notify(Change::Capture, nullptr);
    return TRUE;
}

HWND GetCapture() {
    std::shared_lock lock(State().lock);
    return State().capture;
}

// The name is compared as a number and not read as text: the standard cursors are small ids cast
// to pointers, and the id itself serves as the handle. Anything outside IDC_ARROW to IDC_NO gives
// null.
HCURSOR LoadCursor(HINSTANCE /*instance*/, const char* name) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(name);
    if (v >= HandleValue(IDC_ARROW) && v <= HandleValue(IDC_NO))
        return reinterpret_cast<HCURSOR>(v);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous;
    HWND capture;
    {
        std::unique_lock lock(State().lock);
        previous = State().cursor;
        State().cursor = cursor;
        // Read together with the cursor under one lock. It is passed along with the notice and may
        // be null.
        capture = State().capture;
    }
    if (previous != cursor) Notify(Change::Cursor, capture);
    return previous;
}

HCURSOR GetCursor() {
    std::shared_lock lock(State().lock);
    return State().cursor;
}

// Frame, caption and menu sizes come from the constants FrameInsetsLocked uses, so sizes an
// application computes from them match the real client areas. Unknown indexes give 0.
int GetSystemMetrics(int index) {
    std::shared_lock lock(State().lock);
    const UserState& s = State();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return s.screenWidth;
    case SM_CYSCREEN:
        return s.screenHeight;
    case SM_CYFULLSCREEN:
        // The height left under a caption: a screen of 480 gives 480 - 20 = 460.
        return std::max(0, s.screenHeight - kCaption);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return kScrollBar;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return kThickFrame;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU:
        return kMenuBar;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        // Room for the caption and the frame above and below, with no client area: 20 + 2 * 4 =
        // 28.
        return kCaption + 2 * kThickFrame;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    default:
        return 0;
    }
}

// The horizontal unit is in the low word and the vertical one in the high word.
LONG GetDialogBaseUnits() {
    std::shared_lock lock(State().lock);
    return MAKELONG(static_cast<WORD>(State().baseUnitX), static_cast<WORD>(State().baseUnitY));
}

// --- Default handling ---

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The last stop for messages a window procedure does not handle itself. It keeps the window's
    // text, font and redraw flag and turns system commands into calls; messages it does not know
    // give 0.
    switch (msg) {
    case WM_SETTEXT: {
        bool ok = WithWindow(hwnd, false, [&](Window& w) {
            const char* text = reinterpret_cast<const char*>(lParam);
            // The text is copied into the window, and null clears it.
            w.text = text ? text : "";
            return true;
        });
        if (ok) Notify(Change::Text, hwnd);
        return ok ? TRUE : FALSE;
    }
    case WM_GETTEXT:
        // wParam is the size of the buffer with room for the terminator, lParam its address.
        return ReadWindow(hwnd, 0, [&](Window& w) {
            return CopyText(w.text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
        });
    case WM_GETTEXTLENGTH:
        return GetWindowTextLength(hwnd);
    case WM_SETREDRAW: {
        bool changed = false;
        WithWindow(hwnd, 0, [&](Window& w) {
            // The flag is just recorded and reported here; RedrawEnabled lets others read it.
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
            // The low word of lParam says whether the window should be redrawn with the new font.
            if (LOWORD(static_cast<std::uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_GETFONT:
        return ReadWindow(hwnd, LRESULT{0},
                          [](Window& w) { return reinterpret_cast<LRESULT>(w.font); });
    case WM_PAINT:
        // Drops the pending update even though nothing is drawn. Otherwise hasUpdate would stay
        // set and each UpdateWindow would send WM_PAINT again.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_CLOSE:
        // A procedure that handles WM_CLOSE and does not pass it on keeps its window open.
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are reserved for the system and have to be masked off
        // before comparing: 0xF062 becomes 0xF060, which is SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent as WM_CLOSE instead of destroying directly, so the window's procedure can still
            // refuse.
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
        // TRUE agrees to the end of the session.
        return TRUE;
    case WM_CTLCOLOR:
        return 0;
    default:
        return 0;
    }
}

// --- Scrollbars ---

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL /*redraw*/) {
    int previous = 0;
    bool changed = false;
    {
        std::unique_lock lock(State().lock);
        ScrollRange* s = ScrollBarLocked(hwnd, bar);
        if (!s) return 0;
        previous = s->pos;
        // A position outside the range moves to the nearest end: with 0 to 100, 150 is stored as
        // 100. std::clamp needs min <= max, which SetScrollRange keeps up by refusing crossed
        // limits.
        s->pos = std::clamp(pos, s->min, s->max);
        changed = s->pos != previous;
    }
    // Compares the stored value after clamping, so pushing further against an end reports nothing.
    if (changed) Notify(Change::Scroll, hwnd);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    std::shared_lock lock(State().lock);
    ScrollRange* s = ScrollBarLocked(hwnd, bar);
    return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL /*redraw*/) {
    {
        std::unique_lock lock(State().lock);
        ScrollRange* s = ScrollBarLocked(hwnd, bar);
        if (!s || minPos > maxPos) return FALSE;
        s->min = minPos;
        s->max = maxPos;
        // The position is pulled into the new range: 80 becomes 50 when the range shrinks to 0 to
        // 50. The notice is sent even if nothing changed.
        s->pos = std::clamp(s->pos, minPos, maxPos);
    }
    Notify(Change::Scroll, hwnd);
    return TRUE;
}

// Both outputs are needed; on failure neither is written.
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    std::shared_lock lock(State().lock);
    ScrollRange* s = ScrollBarLocked(hwnd, bar);
    if (!s || !minPos || !maxPos) return FALSE;
    *minPos = s->min;
    *maxPos = s->max;
    return TRUE;
}

// --- Update regions ---

namespace {

// For rectangles that do not meet, the edges come out crossed: {0, 0, 10, 10} and {20, 0, 30, 10}
// give {20, 0, 10, 10}. Pass the result through Empty before using it.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
// Shared edges count as inside, so a rectangle contains itself.
bool Contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

} // namespace

// Adds to the window's pending update area, which is kept as one bounding rectangle and not as a
// list of parts. A null rect means the whole client area. UpdateWindow later turns a pending area
// into WM_PAINT.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    bool grew = false;
    BOOL ok = WithWindow(hwnd, FALSE, [&](Window& w) {
        // This record keeps the arguments as they were passed, before clipping, and counts calls
        // that add nothing to the update area as well.
        platform::InvalidationRecord& r = w.invalidation;
        ++r.count;
        r.whole = rect == nullptr;
        r.rect = rect ? *rect : RECT{};
        r.erase = erase;
        RECT client = ClientRectLocked(w);
        RECT add = rect ? Intersect(*rect, client) : client;
        if (Empty(add)) return TRUE;
        // A first area is taken as it is; a later one not yet covered widens the box. {0, 0, 10,
        // 10} and {50, 50, 60, 60} together give {0, 0, 60, 60}, including the space between them.
        if (!w.hasUpdate) {
            w.update = add;
            w.hasUpdate = true;
            grew = true;
        } else if (!Contains(w.update, add)) {
            w.update =
                RECT{std::min(w.update.left, add.left), std::min(w.update.top, add.top),
                     std::max(w.update.right, add.right), std::max(w.update.bottom, add.bottom)};
            grew = true;
        }
        // Once a call asks for erasing, the request holds for the whole area until it is
        // validated; a later call without erase does not withdraw it.
        if (erase && !w.updateErase) {
            w.updateErase = true;
            grew = true;
        }
        return TRUE;
    });
    // Sent just when the area or the erase request grew, so repeated calls for an area already
    // pending are silent.
    if (grew) Notify(Change::Invalidated, hwnd);
    return ok;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return WithWindow(hwnd, FALSE, [&](Window& w) {
        // One rectangle cannot have a hole, so the update is dropped in full or left unchanged.
        // Validating {0, 0, 60, 30} out of {0, 0, 60, 60} changes nothing.
        if (w.hasUpdate && (!rect || Contains(*rect, w.update))) {
            w.hasUpdate = false;
            w.updateErase = false;
            w.update = RECT{};
        }
        return TRUE;
    });
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL /*erase*/) {
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        // The rectangle is optional, and empty when nothing is pending. Reading it does not
        // validate the area.
        if (rect) *rect = w.hasUpdate ? w.update : RECT{};
        return w.hasUpdate ? TRUE : FALSE;
    });
}

BOOL UpdateWindow(HWND hwnd) {
    bool pending = ReadWindow(hwnd, false, [](Window& w) { return w.hasUpdate; });
    // Sent straight to the window, and just when an update is pending. The window is checked again
    // afterwards because its WM_PAINT handler may have destroyed it.
    if (pending) SendMessage(hwnd, WM_PAINT, 0, 0);
    return IsWindow(hwnd);
}

// --- Dropped files ---

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    WithWindow(hwnd, 0, [&](Window& w) {
        w.acceptsFiles = accept != FALSE;
        return 0;
    });
}

// The arguments choose one of three answers: an index with all bits set gives the number of files,
// a null buffer the length of a path without its terminator, and a buffer the path itself, cut to
// fit. An unknown drop or an index past the end gives 0.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
    std::shared_lock lock(State().lock);
    Drop* d = State().drops.find(HandleValue(drop));
    if (!d) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->paths.size());
    if (index >= d->paths.size()) return 0;
    const std::string& path = d->paths[index];
    if (!buffer) return static_cast<UINT>(path.size());
    // A size above INT_MAX would turn negative in the cast and CopyText would then copy nothing,
    // so it is capped first.
    return static_cast<UINT>(
        CopyText(path, buffer, static_cast<int>(std::min<UINT>(size, INT_MAX))));
}

// Ends the drop: its paths are released, and DragQueryFile no longer finds them under this handle.
void DragFinish(HDROP drop) {
    std::unique_lock lock(State().lock);
    State().drops.erase(HandleValue(drop));
}

namespace platform {

// Gives the arguments of the latest InvalidateRect call and the running count, not the area still
// pending. ValidateRect leaves this record as it is.
bool GetInvalidation(HWND hwnd, InvalidationRecord* record) {
    if (!record) return false;
    return ReadWindow(hwnd, false, [&](Window& w) {
        *record = w.invalidation;
        return true;
    });
}

// False also for a handle that names no window, which looks the same as redraw switched off.
bool RedrawEnabled(HWND hwnd) {
    return ReadWindow(hwnd, false, [](Window& w) { return w.redraw; });
}

} // namespace platform
