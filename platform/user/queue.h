// A thread's message queue: a bounded lock-free ring of posted messages (many
// posting threads, the owning thread takes them), the quit flag and the
// thread's window timers, and an eventfd that wakes the owner's wait.
#pragma once

#include "platform/lockfree_queue.h"
#include "platform/user/user.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::detail {

struct MessageFilter {
    HWND hwnd = nullptr;
    UINT min = 0;
    UINT max = 0;
    bool admits(HWND target, UINT message) const;
};

enum class Taken { None, Message, Quit };

class MessageQueue {
  public:
    static constexpr std::size_t kDefaultCapacity = 64;
    // The ring is allocated at this size once; the capacity is a limit on
    // the number of waiting messages within it.
    static constexpr std::size_t kMaxCapacity = 1024;

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Any thread. False when the queue is full. Takes no lock, never
    // allocates; writes the eventfd only when the owner is waiting.
    bool post(const MSG& msg);
    // Any thread (the owner, as a rule).
    void postQuit(int exitCode);
    // Owning thread only. Keeps the waiting messages; false when they do not
    // fit or the size is out of range.
    bool resize(std::size_t capacity);

    // Owning thread only. Takes the first message that the filter admits:
    // posted messages before a pending quit, the quit, later posted messages.
    Taken takePosted(MSG* out, const MessageFilter& filter, bool remove, bool allowQuit);
    // Owning thread only: a due window timer's WM_TIMER.
    bool takeTimer(MSG* out, const MessageFilter& filter, bool remove);

    // Owning thread only. Waits until something may have arrived (a post, a
    // quit, a timer change, input handled by a wait hook) or the deadline
    // (process clock, ns) has passed. May return early.
    void wait(std::optional<std::uint64_t> deadlineNs);
    // Wakes the owner's wait (any thread).
    void wake();
    // While a loop the model does not run is open on the owner's thread (a
    // native message box or menu), every post writes the wake descriptor.
    void forceWakes(bool on) { forced_.fetch_add(on ? 1 : -1, std::memory_order_seq_cst); }
    // Clears a pending wake (owner only).
    void clearPendingWake() { clearWake(); }
    // Owning thread only: lets a wait hook handle its own events without
    // waiting (at most every few milliseconds while messages keep coming).
    void pumpHook();
    // Readable while a wake is pending; a wait hook watches it.
    int wakeFd() const { return fd_; }

    // Empties the queue for reuse by another thread.
    void reset();

    UINT setTimer(HWND hwnd, UINT id, UINT elapseMs, std::uintptr_t proc);
    bool killTimer(HWND hwnd, UINT id);
    void removeTimersOf(HWND hwnd);
    bool hasTimers();
    std::optional<std::uint64_t> earliestTimer();
    void fireTimers(std::uint64_t nowNs);

  private:
    using Ring = BoundedQueue<MSG, kMaxCapacity>;
    // A message moved from the ring to the owner's side, with its place in
    // the order of posting.
    struct Staged {
        MSG msg;
        std::size_t position;
    };
    struct WindowTimer {
        HWND hwnd;
        UINT id;
        std::uintptr_t proc;
        std::uint64_t periodNs;
        std::uint64_t deadlineNs;
        bool pending;
    };

    void drainRing();
    bool fireLocked(std::uint64_t nowNs);
    void signal();
    void clearWake();

    // Shared with posting threads.
    std::unique_ptr<Ring> ring_;
    alignas(64) std::atomic<std::size_t> size_{0}; // waiting in the ring and staged
    std::atomic<std::size_t> capacity_{kDefaultCapacity};
    std::atomic<bool> sleeping_{false};
    std::atomic<unsigned> handshake_{0}; // orders a post against the owner's sleep
    std::atomic<int> forced_{0};
    int fd_ = -1;
    std::uint64_t lastHookNs_ = 0;

    // The owner's side.
    std::vector<Staged> staged_; // reserved at kMaxCapacity

    // Quit and timers: never touched by posting, so a lock is fine here.
    std::mutex mutex_;
    bool quit_ = false;
    std::size_t quitPosition_ = 0;
    int quitCode_ = 0;
    std::vector<WindowTimer> timers_;
};

// How the owner's wait is done while a presenter runs the event loop: the hook
// waits for `wakeFd` to become readable or the deadline (process clock, ns,
// none = no limit), handling the presenter's own events meanwhile, and may
// return early. Null restores the plain wait (poll on the fd).
using WaitHook = void (*)(int wakeFd, std::optional<std::uint64_t> deadlineNs);
void SetWaitHook(WaitHook hook);

} // namespace platform::detail
