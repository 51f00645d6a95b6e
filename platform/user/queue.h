// A thread's message queue: a fixed ring of posted messages, the quit flag
// and the thread's window timers.
#pragma once

#include "platform/user/user.h"

#include <condition_variable>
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
    static constexpr std::size_t kMaxCapacity = 8192;

    explicit MessageQueue(std::size_t capacity = kDefaultCapacity);

    // Never allocates; false when the queue is full.
    bool post(const MSG& msg);
    void postQuit(int exitCode);
    // Keeps the waiting messages; false when they do not fit or the size is
    // out of range.
    bool resize(std::size_t capacity);

    // Takes the first message that the filter admits: posted messages before
    // a pending quit, the quit, later posted messages, then due window timers.
    Taken take(MSG* out, const MessageFilter& filter, bool remove, bool allowQuit);

    // Changes whenever something arrives that take() may return.
    std::uint64_t version();
    // Waits until version() differs from `seen` or the deadline (process
    // clock, ns) has passed.
    void waitForChange(std::uint64_t seen, std::optional<std::uint64_t> deadlineNs);

    UINT setTimer(HWND hwnd, UINT id, UINT elapseMs, std::uintptr_t proc);
    bool killTimer(HWND hwnd, UINT id);
    void removeTimersOf(HWND hwnd);
    bool hasTimers();
    std::optional<std::uint64_t> earliestTimer();
    void fireTimers(std::uint64_t nowNs);

  private:
    struct Entry {
        MSG msg;
        std::uint64_t seq;
    };
    struct WindowTimer {
        HWND hwnd;
        UINT id;
        std::uintptr_t proc;
        std::uint64_t periodNs;
        std::uint64_t deadlineNs;
        bool pending;
    };

    Entry& at(std::size_t i) { return ring_[(head_ + i) % capacity_]; }
    void eraseAt(std::size_t i);
    bool fireLocked(std::uint64_t nowNs);
    void changedLocked();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::unique_ptr<Entry[]> ring_;
    std::size_t capacity_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t seq_ = 0;
    std::uint64_t version_ = 0;
    bool quit_ = false;
    std::uint64_t quitSeq_ = 0;
    int quitCode_ = 0;
    std::vector<WindowTimer> timers_;
};

} // namespace platform::detail
