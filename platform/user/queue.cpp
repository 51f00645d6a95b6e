#include "platform/user/queue.h"

#include "platform/mmsystem/clock.h"
#include "platform/mmsystem/mmsystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::detail {

namespace {
constexpr std::uint64_t kMaxTimerMs = 0x7FFFFFFF;

std::atomic<WaitHook> waitHook{nullptr};

void PollWait(int fd, std::optional<std::uint64_t> deadlineNs) {
    int timeoutMs = -1;
    if (deadlineNs) {
        std::uint64_t now = ClockNowNs();
        std::uint64_t left = *deadlineNs > now ? *deadlineNs - now : 0;
        // Round up, so that the deadline has passed when the poll ends.
        timeoutMs =
            static_cast<int>(std::min<std::uint64_t>((left + kNsPerMs - 1) / kNsPerMs, 0x7FFFFFFF));
    }
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
    }
}
} // namespace

void SetWaitHook(WaitHook hook) {
    waitHook.store(hook);
}

bool MessageFilter::admits(HWND target, UINT message) const {
    if (hwnd && target != hwnd) return false;
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

MessageQueue::MessageQueue()
    : ring_(std::make_unique<Ring>()), fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    staged_.reserve(kMaxCapacity);
    if (fd_ < 0) std::perror("quarn: eventfd for a message queue");
}

MessageQueue::~MessageQueue() {
    if (fd_ >= 0) ::close(fd_);
}

// REALTIME: runs on the timer thread through PostMessage; never allocates, locks or waits.
void MessageQueue::signal() {
    std::uint64_t one = 1;
    // A full counter (2^64 - 2 wakes unread) cannot happen; the result is of
    // no use to a poster either way.
    if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

void MessageQueue::clearWake() {
    std::uint64_t value;
    if (fd_ >= 0) (void)!::read(fd_, &value, sizeof value);
}

void MessageQueue::wake() {
    signal();
}

// REALTIME: runs on the timer thread through PostMessage; never allocates, locks or waits.
bool MessageQueue::post(const MSG& msg) {
    // Reserve a place within the capacity first; the ring then always has a
    // free cell for it (the ring holds at most kMaxCapacity >= capacity).
    std::size_t size = size_.load(std::memory_order_relaxed);
    do {
        if (size >= capacity_.load(std::memory_order_relaxed)) return false;
    } while (!size_.compare_exchange_weak(size, size + 1, std::memory_order_acq_rel,
                                          std::memory_order_relaxed));
    if (!ring_->push(msg)) {
        // Cannot happen while the reservation holds; undo it all the same.
        size_.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    // Pairs with the same step in wait(): whichever of the two comes second
    // in handshake_'s order sees what the first did before it, so either the
    // owner sees the message before it sleeps, or this thread sees it sleeping
    // and wakes it.
    handshake_.fetch_add(1, std::memory_order_acq_rel);
    if (sleeping_.load(std::memory_order_relaxed) || forced_.load(std::memory_order_relaxed) > 0)
        signal();
    return true;
}

void MessageQueue::postQuit(int exitCode) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        // Messages posted before the quit have places before this one.
        quitPosition_ = ring_->pushed();
        quitCode_ = exitCode;
    }
    signal();
}

bool MessageQueue::resize(std::size_t capacity) {
    if (capacity < 1 || capacity > kMaxCapacity) return false;
    // Posters only ever add one within the current capacity, so when the
    // waiting messages fit now, they still fit after the store.
    std::size_t current = capacity_.load();
    if (capacity < current && size_.load() > capacity) return false;
    capacity_.store(capacity);
    if (size_.load() > capacity) {
        // Posts raced in before the store: give the old limit back.
        capacity_.store(current);
        return false;
    }
    return true;
}

void MessageQueue::drainRing() {
    for (;;) {
        std::size_t position = ring_->popped();
        MSG msg;
        if (!ring_->pop(msg)) return;
        staged_.push_back(Staged{msg, position});
    }
}

Taken MessageQueue::takePosted(MSG* out, const MessageFilter& filter, bool remove, bool allowQuit) {
    drainRing();
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = std::find_if(staged_.begin(), staged_.end(), [&](const Staged& s) {
        return filter.admits(s.msg.hwnd, s.msg.message);
    });
    bool quitFirst = quit_ && allowQuit && filter.admits(nullptr, WM_QUIT) &&
                     (found == staged_.end() || found->position >= quitPosition_);
    if (quitFirst) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, timeGetTime()};
        if (remove) quit_ = false;
        return Taken::Quit;
    }
    if (found != staged_.end()) {
        *out = found->msg;
        if (remove) {
            staged_.erase(found);
            size_.fetch_sub(1, std::memory_order_release);
        }
        return Taken::Message;
    }
    return Taken::None;
}

bool MessageQueue::takeTimer(MSG* out, const MessageFilter& filter, bool remove) {
    std::lock_guard<std::mutex> lock(mutex_);
    fireLocked(ClockNowNs());
    for (WindowTimer& t : timers_)
        if (t.pending && filter.admits(t.hwnd, WM_TIMER)) {
            *out = MSG{t.hwnd, WM_TIMER, t.id, static_cast<LPARAM>(t.proc), timeGetTime()};
            if (remove) t.pending = false;
            return true;
        }
    return false;
}

void MessageQueue::pumpHook() {
    // A busy queue must not starve the presenter's input and painting.
    constexpr std::uint64_t kPumpIntervalNs = 16 * kNsPerMs;
    WaitHook hook = waitHook.load();
    if (!hook || VirtualClock()) return;
    std::uint64_t now = MonotonicNs();
    if (now - lastHookNs_ < kPumpIntervalNs) return;
    lastHookNs_ = now;
    hook(fd_, ClockNowNs());
}

void MessageQueue::wait(std::optional<std::uint64_t> deadlineNs) {
    sleeping_.store(true, std::memory_order_relaxed);
    handshake_.fetch_add(1, std::memory_order_acq_rel);
    if (!ring_->ready()) {
        WaitHook hook = waitHook.load();
        if (hook)
            hook(fd_, deadlineNs);
        else
            PollWait(fd_, deadlineNs);
    }
    sleeping_.store(false, std::memory_order_relaxed);
    lastHookNs_ = MonotonicNs();
    clearWake();
}

void MessageQueue::reset() {
    drainRing();
    size_.fetch_sub(staged_.size());
    staged_.clear();
    capacity_.store(kDefaultCapacity);
    forced_.store(0);
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    timers_.clear();
    clearWake();
}

UINT MessageQueue::setTimer(HWND hwnd, UINT id, UINT elapseMs, std::uintptr_t proc) {
    std::uint64_t period =
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(elapseMs, kMaxTimerMs));
    period *= kNsPerMs;
    std::uint64_t deadline = ClockNowNs() + period;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool replaced = false;
        for (WindowTimer& t : timers_)
            if (t.hwnd == hwnd && t.id == id) {
                t = WindowTimer{hwnd, id, proc, period, deadline, false};
                replaced = true;
            }
        if (!replaced) timers_.push_back(WindowTimer{hwnd, id, proc, period, deadline, false});
    }
    signal();
    return id;
}

bool MessageQueue::killTimer(HWND hwnd, UINT id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->hwnd == hwnd && it->id == id) {
            timers_.erase(it);
            return true;
        }
    return false;
}

void MessageQueue::removeTimersOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(timers_, [hwnd](const WindowTimer& t) { return t.hwnd == hwnd; });
}

bool MessageQueue::hasTimers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !timers_.empty();
}

std::optional<std::uint64_t> MessageQueue::earliestTimer() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<std::uint64_t> best;
    for (const WindowTimer& t : timers_)
        if (!best || t.deadlineNs < *best) best = t.deadlineNs;
    return best;
}

// A due timer becomes pending (one WM_TIMER at most) and moves on to its
// next deadline after now.
bool MessageQueue::fireLocked(std::uint64_t nowNs) {
    bool fired = false;
    for (WindowTimer& t : timers_) {
        if (t.deadlineNs > nowNs) continue;
        t.pending = true;
        t.deadlineNs += ((nowNs - t.deadlineNs) / t.periodNs + 1) * t.periodNs;
        fired = true;
    }
    return fired;
}

void MessageQueue::fireTimers(std::uint64_t nowNs) {
    bool fired;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fired = fireLocked(nowNs);
    }
    if (fired) signal();
}

} // namespace platform::detail
