// The window model's shared state: the registered classes, the window
// table, the thread queues and the handle-to-queue directory.
#include "platform/user/window_state.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace platform::detail {

namespace {

struct ControlClass {
    const char* name;
    WNDPROC proc;
    Kind kind;
};
// Names are matched without regard to case by FindClassLocked, so "button" finds "BUTTON".
const ControlClass kControlClasses[] = {
    {"BUTTON", ButtonProc, Kind::Button},          {"STATIC", StaticProc, Kind::Static},
    {"SCROLLBAR", ScrollBarProc, Kind::ScrollBar}, {"EDIT", EditProc, Kind::Edit},
    {"LISTBOX", ListBoxProc, Kind::ListBox},       {"COMBOBOX", ComboBoxProc, Kind::ComboBox},
    {"QuarnDialog", DialogProc, Kind::Dialog},
};

// Runs inside the initialisation of the static in State(), so it must work on `state` directly;
// calling State() from here would re-enter that initialisation.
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
    MessageQueue* queue = nullptr;
    QueueHolder() = default;
    QueueHolder(const QueueHolder&) = delete;
    QueueHolder& operator=(const QueueHolder&) = delete;
    // Runs at thread exit, and does nothing for a thread that never asked for a queue.
    ~QueueHolder() {
        if (!queue) return;
        UserState& state = State();
        std::unique_lock lock(state.lock);
        // The windows go first: erasing each one uses its queue to remove timers and clears its
        // directory entry, so later lookups no longer find this queue.
        DropWindowsOfQueueLocked(queue);
        std::erase(state.queues, queue);
        queue->reset();
        // The queue is kept rather than deleted, so a pointer another thread has just read stays
        // valid.
        state.spareQueues.push_back(queue);
    }
};
thread_local QueueHolder currentQueue;

constinit QueueDirectory directory;

} // namespace

// Needs the exclusive lock. The caller's pointer is dead afterwards, since the table owns the
// window.
void EraseWindowLocked(Window* w) {
    UserState& state = State();
    Directory().set(HandleValue(w->hwnd), nullptr);
    w->queue->removeTimersOf(w->hwnd);
    DestroyMenuLocked(w->menu);
    DestroyMenuLocked(w->systemMenu);
    if (state.focus == w->hwnd) state.focus = nullptr;
    if (state.active == w->hwnd) state.active = nullptr;
    if (state.capture == w->hwnd) state.capture = nullptr;
    // Must stay last, because it destroys `w`, which the lines above still read.
    state.windows.erase(HandleValue(w->hwnd));
}

QueueDirectory& Directory() {
    return directory;
}

// Handle 600 lives in chunk 2, slot 88. Clearing an entry whose chunk was never allocated needs no
// work.
void QueueDirectory::set(std::uintptr_t handle, MessageQueue* queue) {
    if (handle == 0 || handle >= kHandleSpace) return;
    // Relaxed is enough here, as writers are serialised by the state lock.
    std::atomic<MessageQueue*>* chunk = chunks_[handle / kChunk].load(std::memory_order_relaxed);
    if (!chunk) {
        if (!queue) return;
        chunk = new std::atomic<MessageQueue*>[kChunk]();
        // The release store pairs with the acquire load in find(), so a lock-free reader sees the
        // chunk's slots already zeroed.
        chunks_[handle / kChunk].store(chunk, std::memory_order_release);
    }
    chunk[handle % kChunk].store(queue, std::memory_order_release);
}

// The first call builds the state, and C++ makes that safe when several threads arrive together.
UserState& State() {
    static UserState* state = CreateState();
    return *state;
}

bool EqualNoCase(const std::string& a, const char* b) {
    return b && strcasecmp(a.c_str(), b) == 0;
}

// With size 5, "Scroll" is cut to "Scro" plus the zero, and 4 is returned. A null buffer or a size
// below 1 writes nothing.
int CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Only a thread's first call takes the lock; later ones return the thread-local pointer.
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
            // Reset once more on reuse, to discard what a late poster may have added while the
            // queue was spare.
            queue->reset();
        }
        state.queues.push_back(queue);
        currentQueue.queue = queue;
        ConnectWindowTimersToClock();
    }
    return *currentQueue.queue;
}

void DropWindowsOfQueueLocked(MessageQueue* queue) {
    // Iterates over a copy, because EraseWindowLocked removes entries from the table's own order
    // list.
    std::vector<std::uintptr_t> handles = State().windows.order();
    for (std::uintptr_t h : handles) {
        Window* w = State().windows.find(h);
        if (w && w->queue == queue) EraseWindowLocked(w);
    }
}

// Returns the first match, or null, also for a null name. Classes are held by unique_ptr, so the
// pointer survives growth of the vector.
const WindowClass* FindClassLocked(const char* name) {
    for (const auto& cls : State().classes)
        if (EqualNoCase(cls->name, name)) return cls.get();
    return nullptr;
}

} // namespace platform::detail
