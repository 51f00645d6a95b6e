// Multimedia timers: one service thread calls every timer's callback at
// absolute deadlines on CLOCK_MONOTONIC. Under the virtual clock the thread is
// idle and the virtual clock's owner runs the due calls itself.
//
// The timer table takes no lock. Each slot's `id` publishes a timer (its other
// fields are written before, while the id is 0); `runningId` marks the call
// in progress. The runner claims a call by setting `runningId` and then
// checking that `id` still holds it; a kill clears `id` and then checks
// `runningId` (all sequentially consistent), so either the call is not made
// or the kill sees it and waits for it to end. Only a kill from outside the
// timer's thread waits (on a futex); the service thread itself sleeps only in
// its semaphore, which timeSetEvent posts.
//
// A callback may tell the service that the calls before a given millisecond
// would find nothing to do (SkipTimerCallsUntil); the service then moves the
// timer's next deadline to the first one of its period at or after it, so
// that the thread sleeps through them and the calls that remain come in the
// very milliseconds they came in before.
#include "platform/mmsystem/clock.h"
#include "platform/mmsystem/mmsystem.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

using namespace platform::detail;

namespace {

constexpr std::size_t kSlots = 64;
constexpr UINT kMaxDelayMs = 1000000;
constexpr UINT kMaxResolutionMs = 1000;
constexpr int kServicePriority = 60;

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
timespec ToTimespec(std::uint64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000u);
    ts.tv_nsec = static_cast<long>(ns % 1000000000u);
    return ts;
}

static_assert(sizeof(std::atomic<UINT>) == sizeof(int) && std::atomic<UINT>::is_always_lock_free);

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
int* FutexWord(std::atomic<UINT>& word) {
    return reinterpret_cast<int*>(&word);
}

// Waits while `word` holds `value` (returns at once when it does not).
void FutexWait(std::atomic<UINT>& word, UINT value) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, static_cast<int>(value), nullptr,
            nullptr, 0);
}

// REALTIME: runs on the timer thread; wakes waiters, never blocks, allocates or locks.
void FutexWakeAll(std::atomic<UINT>& word) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

struct Slot {
    std::atomic<UINT> id{0};        // 0: free, killed or finished
    std::atomic<UINT> runningId{0}; // the id whose call the runner holds, or 0
    std::atomic<bool> filling{false};
    // Created on the virtual clock: only the virtual clock's owner runs it,
    // only the service thread runs the others.
    std::atomic<bool> onVirtualClock{false};
    std::atomic<LPTIMECALLBACK> callback{nullptr};
    std::atomic<DWORD_PTR> user{0};
    std::atomic<bool> periodic{false};
    std::atomic<std::uint64_t> periodNs{0};
    std::atomic<std::uint64_t> deadlineNs{0};
};

// Depth of timer callbacks running on this thread, the deadline of the
// innermost one, and the millisecond its callback asked to skip to.
thread_local int callbackDepth = 0;
thread_local std::uint64_t callbackDeadlineNs = 0;
thread_local bool callbackSkips = false;
thread_local DWORD callbackSkipMs = 0;

std::atomic<bool> skipsAllowed{true};
std::atomic<std::uint64_t> callsMade{0};

// The first deadline of a timer's period grid, from `next` on, whose
// millisecond is `skipMs` or later; `callMs` is the clock when the call began
// (it places the 32-bit `skipMs`). A millisecond already passed moves nothing.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
std::uint64_t SkipDeadline(std::uint64_t next, std::uint64_t periodNs, std::uint64_t callMs,
                           DWORD skipMs) {
    const DWORD ahead = skipMs - static_cast<DWORD>(callMs);
    if (ahead > 0x7FFFFFFFu) return next;
    const std::uint64_t wantNs = (callMs + ahead) * kNsPerMs;
    if (wantNs <= next) return next;
    return next + (wantNs - next + periodNs - 1) / periodNs * periodNs;
}

class TimerService {
  public:
    TimerService() { sem_init(&wake_, 0, 0); }
    UINT add(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic);
    MMRESULT kill(UINT id);
    std::optional<std::uint64_t> earliest(bool virtualClock) const;
    bool runOneDue(bool virtualClock);
    int count() const;
    void wake();
    void stop();
    bool realtime() const { return realtime_.load(); }

  private:
    bool startThread();
    void serviceLoop();
    void raisePriority();
    void endRun(Slot& slot);

    std::array<Slot, kSlots> slots_{};
    std::atomic<UINT> nextId_{1};
    std::atomic<int> waiters_{0};
    std::atomic<bool> quit_{false};
    std::atomic<bool> started_{false};
    std::mutex startMutex_; // only while the service thread is being started
    sem_t wake_;            // timers added, clock switched, stop
    std::thread thread_;
    std::atomic<bool> realtime_{false};
};

// Never destroyed: callers may still kill timers while the process exits.
// REALTIME: runs on the timer thread; once made, it only returns the service.
TimerService& Service() {
    static TimerService* instance = new TimerService;
    return *instance;
}

// Stops the service thread at exit, before the objects its callbacks use are
// destroyed (it is created after them).
struct ServiceStopper {
    ~ServiceStopper() { Service().stop(); }
};

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
std::optional<std::uint64_t> TimerService::earliest(bool virtualClock) const {
    std::optional<std::uint64_t> best;
    for (const Slot& s : slots_) {
        if (s.id.load() == 0 || s.runningId.load() != 0 ||
            s.onVirtualClock.load(std::memory_order_relaxed) != virtualClock)
            continue;
        std::uint64_t deadline = s.deadlineNs.load(std::memory_order_relaxed);
        if (!best || deadline < *best) best = deadline;
    }
    return best;
}

int TimerService::count() const {
    int n = 0;
    for (const Slot& s : slots_)
        n += s.id.load() != 0;
    return n;
}

// REALTIME: runs on the timer thread; posts the semaphore, never blocks, allocates or locks.
void TimerService::wake() {
    sem_post(&wake_);
}

// REALTIME: runs on the timer thread for a tempo change; a started service only reads a flag.
bool TimerService::startThread() {
    if (started_.load()) return true;
    std::lock_guard lock(startMutex_);
    if (started_.load()) return true;
    try {
        thread_ = std::thread([this] { serviceLoop(); });
    } catch (const std::system_error&) {
        return false;
    }
    started_.store(true);
    static ServiceStopper stopper;
    return true;
}

// REALTIME: runs on the timer thread for a tempo change; never allocates, locks or waits.
UINT TimerService::add(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic) {
    if (!callback || delayMs == 0 || delayMs > kMaxDelayMs) return 0;
    const bool virtualClock = VirtualClock();
    if (quit_.load() || (!virtualClock && !startThread())) return 0;
    for (Slot& s : slots_) {
        if (s.id.load() != 0 || s.runningId.load() != 0) continue;
        bool expected = false;
        if (!s.filling.compare_exchange_strong(expected, true)) continue;
        if (s.id.load() != 0 || s.runningId.load() != 0) {
            s.filling.store(false);
            continue;
        }
        UINT id = nextId_.fetch_add(1);
        while (id == 0)
            id = nextId_.fetch_add(1);
        // Deadlines fall on whole milliseconds, so that timeGetTime() in a
        // call reads exactly delayMs more than at timeSetEvent, then period
        // by period, and a call that comes a little late still reads its own
        // millisecond.
        std::uint64_t now = virtualClock ? ClockNowNs() : MonotonicNs();
        std::uint64_t periodNs = std::uint64_t{delayMs} * kNsPerMs;
        s.callback.store(callback, std::memory_order_relaxed);
        s.user.store(user, std::memory_order_relaxed);
        s.periodic.store(periodic, std::memory_order_relaxed);
        s.onVirtualClock.store(virtualClock, std::memory_order_relaxed);
        s.periodNs.store(periodNs, std::memory_order_relaxed);
        s.deadlineNs.store(now - now % kNsPerMs + periodNs, std::memory_order_relaxed);
        s.id.store(id);
        s.filling.store(false);
        // A callback's own timers are seen when it returns.
        if (callbackDepth == 0) wake();
        return id;
    }
    return 0;
}

// REALTIME: runs on the timer thread; there it never waits, locks or allocates.
MMRESULT TimerService::kill(UINT id) {
    if (id == 0) return TIMERR_NOCANDO;
    for (Slot& s : slots_) {
        if (s.id.load() != id && s.runningId.load() != id) continue;
        UINT expected = id;
        const bool killed = s.id.compare_exchange_strong(expected, 0);
        // Killed already (by a concurrent kill) but still running: wait too.
        if (!killed && s.runningId.load() != id) continue;
        // Inside a callback we must not wait: the running call may be our own.
        if (callbackDepth == 0) {
            waiters_.fetch_add(1);
            while (s.runningId.load() == id)
                FutexWait(s.runningId, id);
            waiters_.fetch_sub(1);
        }
        return killed ? TIMERR_NOERROR : TIMERR_NOCANDO;
    }
    return TIMERR_NOCANDO;
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void TimerService::endRun(Slot& slot) {
    slot.runningId.store(0);
    if (waiters_.load() > 0) FutexWakeAll(slot.runningId);
}

// Runs the earliest call that is due.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
bool TimerService::runOneDue(bool virtualClock) {
    for (;;) {
        std::uint64_t now = virtualClock ? ClockNowNs() : MonotonicNs();
        Slot* due = nullptr;
        UINT dueId = 0;
        std::uint64_t dueDeadline = 0;
        for (Slot& s : slots_) {
            UINT id = s.id.load();
            if (id == 0 || s.runningId.load() != 0 ||
                s.onVirtualClock.load(std::memory_order_relaxed) != virtualClock)
                continue;
            std::uint64_t deadline = s.deadlineNs.load(std::memory_order_relaxed);
            if (deadline <= now &&
                (!due || deadline < dueDeadline || (deadline == dueDeadline && id < dueId))) {
                due = &s;
                dueId = id;
                dueDeadline = deadline;
            }
        }
        if (!due) return false;
        UINT none = 0;
        if (!due->runningId.compare_exchange_strong(none, dueId)) continue;
        if (due->id.load() != dueId) {
            endRun(*due); // killed meanwhile
            continue;
        }
        LPTIMECALLBACK callback = due->callback.load(std::memory_order_relaxed);
        DWORD_PTR user = due->user.load(std::memory_order_relaxed);
        dueDeadline = due->deadlineNs.load(std::memory_order_relaxed);
        std::uint64_t outerDeadline = callbackDeadlineNs;
        const bool outerSkips = callbackSkips;
        const DWORD outerSkipMs = callbackSkipMs;
        callbackDeadlineNs = dueDeadline;
        callbackSkips = false;
        const std::uint64_t startNs = virtualClock ? ClockNowNs() : MonotonicNs();
        ++callbackDepth;
        callsMade.fetch_add(1, std::memory_order_relaxed);
        callback(dueId, 0, user, 0, 0);
        --callbackDepth;
        const bool skips = callbackSkips && skipsAllowed.load(std::memory_order_relaxed);
        const DWORD skipMs = callbackSkipMs;
        callbackDeadlineNs = outerDeadline;
        callbackSkips = outerSkips;
        callbackSkipMs = outerSkipMs;
        if (due->periodic.load(std::memory_order_relaxed)) {
            std::uint64_t periodNs = due->periodNs.load(std::memory_order_relaxed);
            std::uint64_t next = dueDeadline + periodNs;
            // Far behind: skip the missed calls instead of bursting them out.
            now = virtualClock ? ClockNowNs() : MonotonicNs();
            if (now > next && now - next > periodNs) next += (now - next) / periodNs * periodNs;
            // A call that started late read a later millisecond than its
            // deadline's; the next call must not read that one again (it
            // would find nothing new, and send a MIDI clock byte twice).
            while (next < (startNs / kNsPerMs + 1) * kNsPerMs)
                next += periodNs;
            if (skips) next = SkipDeadline(next, periodNs, startNs / kNsPerMs, skipMs);
            due->deadlineNs.store(next, std::memory_order_relaxed);
        } else {
            UINT expected = dueId;
            due->id.compare_exchange_strong(expected, 0);
        }
        endRun(*due);
        return true;
    }
}

// REALTIME: runs on the timer thread once, before its first call; no lock, no allocation.
void TimerService::raisePriority() {
    sched_param param{};
    param.sched_priority = kServicePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        realtime_.store(true);
        return;
    }
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

// REALTIME: the timer thread; it sleeps only in its semaphore, never locks or allocates.
void TimerService::serviceLoop() {
    pthread_setname_np(pthread_self(), "timer");
    raisePriority();
    while (!quit_.load()) {
        if (VirtualClock()) {
            sem_wait(&wake_);
            continue;
        }
        if (runOneDue(false)) continue;
        std::optional<std::uint64_t> next = earliest(false);
        if (!next) {
            sem_wait(&wake_);
        } else {
            // Every deadline falls on a whole millisecond; a timer created
            // meanwhile posts the semaphore.
            timespec ts = ToTimespec(*next);
            sem_clockwait(&wake_, CLOCK_MONOTONIC, &ts);
        }
        while (sem_trywait(&wake_) == 0) {
        }
    }
}

void TimerService::stop() {
    if (quit_.exchange(true)) return;
    for (Slot& s : slots_)
        s.id.store(0);
    wake();
    if (!started_.load() || !thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

std::array<std::atomic<int>, kMaxResolutionMs + 1> periodRequests{};

} // namespace

// REALTIME: runs on the timer thread for tempo changes; never allocates, locks or waits.
UINT timeSetEvent(UINT delayMs, UINT /*resolutionMs*/, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags) {
    return Service().add(delayMs, callback, user, (flags & TIME_PERIODIC) != 0);
}

// REALTIME: runs on the timer thread; from inside a callback it never waits or locks.
MMRESULT timeKillEvent(UINT timerId) {
    return Service().kill(timerId);
}

// REALTIME: runs on the timer thread for tempo changes; one atomic add, no lock.
MMRESULT timeBeginPeriod(UINT resolutionMs) {
    if (resolutionMs == 0 || resolutionMs > kMaxResolutionMs) return TIMERR_NOCANDO;
    periodRequests[resolutionMs].fetch_add(1);
    return TIMERR_NOERROR;
}

// REALTIME: runs on the timer thread for tempo changes; one atomic exchange loop, no lock.
MMRESULT timeEndPeriod(UINT resolutionMs) {
    if (resolutionMs == 0 || resolutionMs > kMaxResolutionMs) return TIMERR_NOCANDO;
    std::atomic<int>& n = periodRequests[resolutionMs];
    int v = n.load();
    do {
        if (v == 0) return TIMERR_NOCANDO;
    } while (!n.compare_exchange_weak(v, v - 1));
    return TIMERR_NOERROR;
}

namespace platform {

int ActiveTimerCount() {
    return Service().count();
}

int TimerPeriodsBegun() {
    int total = 0;
    for (const std::atomic<int>& n : periodRequests)
        total += n.load();
    return total;
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
std::uint64_t TimerCallDeadlineNs() {
    return callbackDeadlineNs;
}

bool TimerServiceRealtime() {
    return Service().realtime();
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void SkipTimerCallsUntil(DWORD ms) {
    if (callbackDepth == 0) return;
    callbackSkips = true;
    callbackSkipMs = ms;
}

void AllowTimerCallSkips(bool allow) {
    skipsAllowed.store(allow);
}

std::uint64_t TimerCallsMade() {
    return callsMade.load();
}

namespace detail {

std::optional<std::uint64_t> EarliestTimerDeadline() {
    return Service().earliest(true);
}
void RunDueTimers() {
    while (Service().runOneDue(true)) {
    }
}
bool TimersExist() {
    return Service().count() > 0;
}
void WakeTimerService() {
    Service().wake();
}

} // namespace detail
} // namespace platform
