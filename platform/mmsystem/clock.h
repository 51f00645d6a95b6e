// Internal glue between the process clock (monotonic or virtual), the
// multimedia timer service and the window model's message queues.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::detail {

constexpr std::uint64_t kNsPerMs = 1000000;

// CLOCK_MONOTONIC in nanoseconds.
std::uint64_t MonotonicNs();
// The process clock in nanoseconds: the monotonic clock, or the virtual clock
// (always a whole number of milliseconds).
std::uint64_t ClockNowNs();
bool VirtualClock();
// True on the thread that enabled the virtual clock.
bool OnVirtualClockThread();

// Multimedia timers (timer.cpp).
// The earliest deadline of the timers created on the virtual clock.
std::optional<std::uint64_t> EarliestTimerDeadline();
// Runs, on the calling thread (the virtual clock's owner), every call of a
// timer created on the virtual clock that is due by its current time.
void RunDueTimers();
bool TimersExist();
// Lets the service thread notice a change of clock.
void WakeTimerService();

// The window timers and queues, as the virtual clock needs them. The window
// model (platform/user) connects them when it makes its first message queue;
// until then there are no window timers and no posted messages.
struct WindowClock {
    std::optional<std::uint64_t> (*earliestTimerDeadline)();
    // Marks the window timers due at `nowNs` pending (WM_TIMER) in their queues.
    void (*fireTimers)(std::uint64_t nowNs);
    bool (*timersExist)();
    // Dispatches every message waiting in the calling thread's queue (a
    // pending quit stays pending).
    void (*dispatchPosted)();
};
// `windowClock` must live as long as the process.
void ConnectWindowClock(const WindowClock* windowClock);

} // namespace platform::detail
