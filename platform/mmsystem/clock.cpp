// The process clock: CLOCK_MONOTONIC, or a virtual clock that moves only from
// one timer deadline to the next when its message loop is idle.
#include "platform/mmsystem/clock.h"

#include "platform/mmsystem/mmsystem.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace platform::detail {

namespace {
std::atomic<bool> virtualOn{false};
std::atomic<std::uint64_t> virtualMs{0};
std::atomic<const void*> virtualOwner{nullptr};
// Its address identifies the thread.
thread_local char threadMarker;
std::atomic<const WindowClock*> windowClock{nullptr};

std::optional<std::uint64_t> EarliestWindowTimerDeadline() {
    const WindowClock* w = windowClock.load();
    return w ? w->earliestTimerDeadline() : std::nullopt;
}

void FireWindowTimers(std::uint64_t nowNs) {
    if (const WindowClock* w = windowClock.load()) w->fireTimers(nowNs);
}

bool WindowTimersExist() {
    const WindowClock* w = windowClock.load();
    return w && w->timersExist();
}

void DispatchPostedMessages() {
    if (const WindowClock* w = windowClock.load()) w->dispatchPosted();
}

std::optional<std::uint64_t> EarliestDeadline() {
    std::optional<std::uint64_t> a = EarliestTimerDeadline();
    std::optional<std::uint64_t> b = EarliestWindowTimerDeadline();
    if (a && b) return *a < *b ? a : b;
    return a ? a : b;
}

bool SwitchClock(bool toVirtual, DWORD startMs) {
    if (TimersExist() || WindowTimersExist()) {
        std::fprintf(stderr, "quarn: the clock cannot change while timers exist\n");
        return false;
    }
    virtualMs.store(startMs);
    virtualOwner.store(toVirtual ? &threadMarker : nullptr);
    virtualOn.store(toVirtual);
    WakeTimerService();
    return true;
}
} // namespace

void ConnectWindowClock(const WindowClock* connected) {
    windowClock.store(connected);
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
std::uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
std::uint64_t ClockNowNs() {
    return virtualOn.load(std::memory_order_acquire) ? virtualMs.load() * kNsPerMs : MonotonicNs();
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
bool VirtualClock() {
    return virtualOn.load(std::memory_order_acquire);
}

bool OnVirtualClockThread() {
    return virtualOwner.load() == &threadMarker;
}

} // namespace platform::detail

using namespace platform::detail;

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
DWORD timeGetTime() {
    return static_cast<DWORD>(ClockNowNs() / kNsPerMs);
}

namespace platform {

bool UseVirtualClock(DWORD startMs) {
    return SwitchClock(true, startMs);
}

bool UseRealClock() {
    return SwitchClock(false, 0);
}

bool VirtualClockActive() {
    return VirtualClock();
}

bool AdvanceVirtualClock() {
    if (!VirtualClock()) return false;
    std::optional<std::uint64_t> next = EarliestDeadline();
    if (!next) return false;
    std::uint64_t nextMs = *next / kNsPerMs;
    if (nextMs > virtualMs.load()) virtualMs.store(nextMs);
    RunDueTimers();
    FireWindowTimers(ClockNowNs());
    return true;
}

void RunVirtualClockUntil(DWORD targetMs) {
    if (!VirtualClock()) return;
    // The 32-bit target is the next time the clock shows it, unless that lies
    // more than half the clock's range ahead: then it has already passed.
    std::uint64_t now = virtualMs.load();
    DWORD ahead = targetMs - static_cast<DWORD>(now);
    std::uint64_t target = ahead <= 0x7FFFFFFFu ? now + ahead : now;
    for (;;) {
        DispatchPostedMessages();
        std::optional<std::uint64_t> next = EarliestDeadline();
        if (!next || *next / kNsPerMs > target) break;
        AdvanceVirtualClock();
    }
    if (virtualMs.load() < target) virtualMs.store(target);
}

} // namespace platform
