// The window model's state: classes, windows, menus and the thread queues,
// behind one lock. Window procedures are always called with the lock free.
#pragma once

#include "platform/user/queue.h"
#include "platform/user/user.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace platform::detail {

// Handles are indices below 65536 into a table; 0 is never used.
constexpr std::size_t kHandleSpace = 65536;

struct WindowClass {
    std::string name;
    WNDPROC proc;
};

struct ScrollState {
    int min = 0;
    int max = 0;
    int pos = 0;
};

struct Window {
    HWND hwnd = nullptr;
    const WindowClass* cls = nullptr;
    std::string text;
    DWORD style = 0;
    HWND parent = nullptr; // null, HWND_MESSAGE or a window
    int id = 0;
    MessageQueue* queue = nullptr;
    bool enabled = true;
    bool redraw = true;
    bool destroying = false;
    InvalidationRecord invalidation{};
    std::array<ScrollState, 3> scroll{};
    HMENU menu = nullptr;
    HMENU systemMenu = nullptr;

    bool isChild() const { return (style & WS_CHILD) != 0; }
};

struct MenuItem {
    UINT id = 0;
    std::string text;
    UINT state = 0; // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
    HMENU submenu = nullptr;
};

struct Menu {
    std::vector<MenuItem> items;
};

// A table of objects addressed by small handles, handed out cyclically so
// that a handle is not reused soon after its object is gone.
template <typename T> class HandleTable {
  public:
    T* find(std::uintptr_t handle) const {
        return handle > 0 && handle < slots_.size() ? slots_[handle].get() : nullptr;
    }
    // Returns the new handle, or 0 when the table is full. The table grows as
    // handles are handed out, so a program with few windows keeps it small.
    std::uintptr_t insert(std::unique_ptr<T> object) {
        for (std::size_t tries = 1; tries < kHandleSpace; ++tries) {
            std::uintptr_t next = last_ + 1 < kHandleSpace ? last_ + 1 : 1;
            if (next >= slots_.size())
                slots_.resize(std::min(kHandleSpace, std::max<std::size_t>(64, slots_.size() * 2)));
            last_ = next;
            if (!slots_[last_]) {
                slots_[last_] = std::move(object);
                order_.push_back(last_);
                return last_;
            }
        }
        return 0;
    }
    void erase(std::uintptr_t handle) {
        if (!find(handle)) return;
        slots_[handle].reset();
        std::erase(order_, handle);
    }
    // Live handles in order of creation.
    const std::vector<std::uintptr_t>& order() const { return order_; }

  private:
    std::vector<std::unique_ptr<T>> slots_;
    std::vector<std::uintptr_t> order_;
    std::uintptr_t last_ = 0;
};

struct UserState {
    std::shared_mutex lock;
    std::vector<std::unique_ptr<WindowClass>> classes;
    HandleTable<Window> windows;
    HandleTable<Menu> menus;
    std::vector<MessageQueue*> queues;
    // Queues of ended threads, kept for the next thread: a poster that found
    // a queue a moment before its thread ended may still post to it.
    std::vector<MessageQueue*> spareQueues;
};

// Window handle -> queue, read by PostMessage without a lock. Chunks are
// allocated on demand (with the state lock held) and never freed.
class QueueDirectory {
  public:
    static constexpr std::size_t kChunk = 256;
    // With the state lock held exclusively.
    void set(std::uintptr_t handle, MessageQueue* queue);
    // REALTIME: runs on the timer thread through PostMessage; never allocates, locks or waits.
    MessageQueue* find(std::uintptr_t handle) const {
        if (handle == 0 || handle >= kHandleSpace) return nullptr;
        const std::atomic<MessageQueue*>* chunk =
            chunks_[handle / kChunk].load(std::memory_order_acquire);
        return chunk ? chunk[handle % kChunk].load(std::memory_order_acquire) : nullptr;
    }

  private:
    std::atomic<std::atomic<MessageQueue*>*> chunks_[kHandleSpace / kChunk] = {};
};
// Constant-initialized, never destroyed.
QueueDirectory& Directory();

// Never destroyed, so that other threads may post while the process exits.
UserState& State();

inline std::uintptr_t HandleValue(const void* h) {
    return reinterpret_cast<std::uintptr_t>(h);
}
inline HWND ToHwnd(std::uintptr_t v) {
    return reinterpret_cast<HWND>(v);
}
inline HMENU ToHmenu(std::uintptr_t v) {
    return reinterpret_cast<HMENU>(v);
}

// With the state lock held.
inline Window* FindWindowLocked(HWND hwnd) {
    return State().windows.find(HandleValue(hwnd));
}
inline Menu* FindMenuLocked(HMENU menu) {
    return State().menus.find(HandleValue(menu));
}
void DestroyMenuLocked(HMENU menu);
// The windows of a queue whose thread has ended: gone without messages.
void DropWindowsOfQueueLocked(MessageQueue* queue);

// The calling thread's queue, created on first use (takes the state lock:
// call it with the lock free).
MessageQueue& CurrentQueue();

bool EqualNoCase(const std::string& a, const char* b);
// Copies `text` into `buffer` (size includes the terminating zero); returns
// the number of characters copied.
int CopyText(const std::string& text, char* buffer, int size);

} // namespace platform::detail
