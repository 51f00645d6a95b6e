#include "platform/user/queue.h"

#include "platform/mmsystem/clock.h"
#include "platform/mmsystem/mmsystem.h"

#include <algorithm>
#include <chrono>

namespace platform::detail {

namespace {
constexpr std::uint64_t kMaxTimerMs = 0x7FFFFFFF;
}

bool MessageFilter::admits(HWND target, UINT message) const {
    if (hwnd && target != hwnd) return false;
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

MessageQueue::MessageQueue(std::size_t capacity)
    : ring_(std::make_unique<Entry[]>(capacity)), capacity_(capacity) {}

void MessageQueue::changedLocked() {
    ++version_;
}

bool MessageQueue::post(const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ == capacity_) return false;
        at(count_) = Entry{msg, ++seq_};
        ++count_;
        changedLocked();
    }
    cv_.notify_one();
    return true;
}

void MessageQueue::postQuit(int exitCode) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        quitSeq_ = ++seq_;
        quitCode_ = exitCode;
        changedLocked();
    }
    cv_.notify_one();
}

bool MessageQueue::resize(std::size_t capacity) {
    if (capacity < 1 || capacity > kMaxCapacity) return false;
    auto ring = std::make_unique<Entry[]>(capacity);
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ > capacity) return false;
    for (std::size_t i = 0; i < count_; ++i)
        ring[i] = at(i);
    ring_.swap(ring);
    capacity_ = capacity;
    head_ = 0;
    return true;
}

void MessageQueue::eraseAt(std::size_t i) {
    for (; i + 1 < count_; ++i)
        at(i) = at(i + 1);
    --count_;
}

Taken MessageQueue::take(MSG* out, const MessageFilter& filter, bool remove, bool allowQuit) {
    std::lock_guard<std::mutex> lock(mutex_);
    fireLocked(ClockNowNs());
    std::size_t found = count_;
    for (std::size_t i = 0; i < count_; ++i)
        if (filter.admits(at(i).msg.hwnd, at(i).msg.message)) {
            found = i;
            break;
        }
    bool quitFirst = quit_ && allowQuit && filter.admits(nullptr, WM_QUIT) &&
                     (found == count_ || at(found).seq > quitSeq_);
    if (quitFirst) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, timeGetTime()};
        if (remove) quit_ = false;
        return Taken::Quit;
    }
    if (found < count_) {
        *out = at(found).msg;
        if (remove) eraseAt(found);
        return Taken::Message;
    }
    for (WindowTimer& t : timers_)
        if (t.pending && filter.admits(t.hwnd, WM_TIMER)) {
            *out = MSG{t.hwnd, WM_TIMER, t.id, static_cast<LPARAM>(t.proc), timeGetTime()};
            if (remove) t.pending = false;
            return Taken::Message;
        }
    return Taken::None;
}

std::uint64_t MessageQueue::version() {
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
}

void MessageQueue::waitForChange(std::uint64_t seen, std::optional<std::uint64_t> deadlineNs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!deadlineNs) {
        cv_.wait(lock, [&] { return version_ != seen; });
        return;
    }
    // The real clock is CLOCK_MONOTONIC, which is steady_clock's.
    std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(*deadlineNs)};
    cv_.wait_until(lock, until, [&] { return version_ != seen; });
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
        changedLocked();
    }
    cv_.notify_one();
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
    if (fired) changedLocked();
    return fired;
}

void MessageQueue::fireTimers(std::uint64_t nowNs) {
    bool fired;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fired = fireLocked(nowNs);
    }
    if (fired) cv_.notify_one();
}

} // namespace platform::detail
