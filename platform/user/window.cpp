// Window classes, windows and controls: their state and their life.
#include "platform/user/window_state.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace platform::detail {

namespace {

constexpr const char* kControlClasses[] = {"BUTTON", "STATIC",  "SCROLLBAR",
                                           "EDIT",   "LISTBOX", "COMBOBOX"};

UserState* CreateState() {
    auto* state = new UserState;
    for (const char* name : kControlClasses)
        state->classes.push_back(std::make_unique<WindowClass>(WindowClass{name, DefWindowProc}));
    return state;
}

const WindowClass* FindClassLocked(const char* name) {
    for (const auto& cls : State().classes)
        if (EqualNoCase(cls->name, name)) return cls.get();
    return nullptr;
}

// Ends the calling thread's queue when the thread ends.
struct QueueHolder {
    MessageQueue* queue = nullptr;
    QueueHolder() = default;
    QueueHolder(const QueueHolder&) = delete;
    QueueHolder& operator=(const QueueHolder&) = delete;
    ~QueueHolder() {
        if (!queue) return;
        UserState& state = State();
        std::unique_lock lock(state.lock);
        DropWindowsOfQueueLocked(queue);
        std::erase(state.queues, queue);
        queue->reset();
        state.spareQueues.push_back(queue);
    }
};
thread_local QueueHolder currentQueue;

void EraseWindowLocked(Window* w) {
    Directory().set(HandleValue(w->hwnd), nullptr);
    w->queue->removeTimersOf(w->hwnd);
    DestroyMenuLocked(w->menu);
    DestroyMenuLocked(w->systemMenu);
    State().windows.erase(HandleValue(w->hwnd));
}

// The scroll state of `bar`, or null when the window has no such bar.
ScrollState* ScrollBarLocked(HWND hwnd, int bar) {
    Window* w = FindWindowLocked(hwnd);
    if (!w || bar < SB_HORZ || bar > SB_CTL) return nullptr;
    if (bar == SB_CTL && !EqualNoCase(w->cls->name, "SCROLLBAR")) return nullptr;
    return &w->scroll[static_cast<std::size_t>(bar)];
}

// Runs `f` on the window under the exclusive lock; `fallback` when there is none.
template <typename R, typename F> R WithWindow(HWND hwnd, R fallback, F f) {
    std::unique_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w ? f(*w) : fallback;
}

constinit QueueDirectory directory;

} // namespace

QueueDirectory& Directory() {
    return directory;
}

void QueueDirectory::set(std::uintptr_t handle, MessageQueue* queue) {
    if (handle == 0 || handle >= kHandleSpace) return;
    std::atomic<MessageQueue*>* chunk = chunks_[handle / kChunk].load(std::memory_order_relaxed);
    if (!chunk) {
        if (!queue) return;
        chunk = new std::atomic<MessageQueue*>[kChunk]();
        chunks_[handle / kChunk].store(chunk, std::memory_order_release);
    }
    chunk[handle % kChunk].store(queue, std::memory_order_release);
}

UserState& State() {
    static UserState* state = CreateState();
    return *state;
}

bool EqualNoCase(const std::string& a, const char* b) {
    return b && strcasecmp(a.c_str(), b) == 0;
}

int CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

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
    std::vector<std::uintptr_t> handles = State().windows.order();
    for (std::uintptr_t h : handles) {
        Window* w = State().windows.find(h);
        if (w && w->queue == queue) EraseWindowLocked(w);
    }
}

} // namespace platform::detail

using namespace platform::detail;

BOOL RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return FALSE;
    std::unique_lock lock(State().lock);
    if (FindClassLocked(wc->lpszClassName)) return FALSE;
    State().classes.push_back(
        std::make_unique<WindowClass>(WindowClass{wc->lpszClassName, wc->lpfnWndProc}));
    return TRUE;
}

HWND CreateWindow(const char* className, const char* text, DWORD style, int x, int y, int width,
                  int height, HWND parent, std::uintptr_t menuOrId, void* createParam) {
    (void)x, (void)y, (void)width, (void)height;
    MessageQueue& queue = CurrentQueue();
    HWND hwnd;
    {
        std::unique_lock lock(State().lock);
        const WindowClass* cls = FindClassLocked(className);
        if (!cls) return nullptr;
        if (parent && parent != HWND_MESSAGE && !FindWindowLocked(parent)) return nullptr;
        auto w = std::make_unique<Window>();
        w->cls = cls;
        w->text = text ? text : "";
        w->style = style;
        w->parent = parent;
        w->queue = &queue;
        Window* raw = w.get();
        std::uintptr_t handle = State().windows.insert(std::move(w));
        if (handle == 0) return nullptr;
        hwnd = ToHwnd(handle);
        raw->hwnd = hwnd;
        Directory().set(handle, &queue);
        if (raw->isChild())
            raw->id = static_cast<int>(menuOrId);
        else if (FindMenuLocked(ToHmenu(menuOrId)))
            raw->menu = ToHmenu(menuOrId);
    }
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(createParam)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    UserState& state = State();
    {
        std::unique_lock lock(state.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        if (w->destroying) return TRUE;
        w->destroying = true;
    }
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // Then the children and owned windows, each with its own WM_DESTROY.
    std::vector<HWND> children;
    {
        std::shared_lock lock(state.lock);
        for (std::uintptr_t h : state.windows.order()) {
            Window* c = state.windows.find(h);
            if (c->parent == hwnd && !c->destroying) children.push_back(c->hwnd);
        }
    }
    for (HWND child : children)
        DestroyWindow(child);
    std::unique_lock lock(state.lock);
    if (Window* w = FindWindowLocked(hwnd)) EraseWindowLocked(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::shared_lock lock(State().lock);
    return FindWindowLocked(hwnd) != nullptr;
}

HWND GetParent(HWND hwnd) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w && w->parent != HWND_MESSAGE ? w->parent : nullptr;
}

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
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w && w->isChild() ? w->id : 0;
}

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

int GetClassName(HWND hwnd, char* buffer, int size) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w ? CopyText(w->cls->name, buffer, size) : 0;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!IsWindow(hwnd)) return FALSE;
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w ? CopyText(w->text, buffer, size) : 0;
}

int GetWindowTextLength(HWND hwnd) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return WithWindow(hwnd, FALSE, [&](Window& w) {
        platform::InvalidationRecord& r = w.invalidation;
        ++r.count;
        r.whole = rect == nullptr;
        r.rect = rect ? *rect : RECT{};
        r.erase = erase;
        return TRUE;
    });
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    return WithWindow(hwnd, FALSE, [&](Window& w) {
        BOOL wasDisabled = !w.enabled;
        w.enabled = enable != FALSE;
        return wasDisabled;
    });
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w && w->enabled;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT:
        return WithWindow(hwnd, FALSE, [&](Window& w) {
            const char* text = reinterpret_cast<const char*>(lParam);
            w.text = text ? text : "";
            return TRUE;
        });
    case WM_SETREDRAW:
        return WithWindow(hwnd, 0, [&](Window& w) {
            w.redraw = wParam != 0;
            return 0;
        });
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL /*redraw*/) {
    std::unique_lock lock(State().lock);
    ScrollState* s = ScrollBarLocked(hwnd, bar);
    if (!s) return 0;
    int previous = s->pos;
    s->pos = std::clamp(pos, s->min, s->max);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    std::shared_lock lock(State().lock);
    ScrollState* s = ScrollBarLocked(hwnd, bar);
    return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL /*redraw*/) {
    std::unique_lock lock(State().lock);
    ScrollState* s = ScrollBarLocked(hwnd, bar);
    if (!s || minPos > maxPos) return FALSE;
    s->min = minPos;
    s->max = maxPos;
    s->pos = std::clamp(s->pos, minPos, maxPos);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    std::shared_lock lock(State().lock);
    ScrollState* s = ScrollBarLocked(hwnd, bar);
    if (!s || !minPos || !maxPos) return FALSE;
    *minPos = s->min;
    *maxPos = s->max;
    return TRUE;
}

namespace platform {

bool GetInvalidation(HWND hwnd, InvalidationRecord* record) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !record) return false;
    *record = w->invalidation;
    return true;
}

bool RedrawEnabled(HWND hwnd) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w && w->redraw;
}

} // namespace platform
