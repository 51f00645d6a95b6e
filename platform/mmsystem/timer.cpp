// Multimedia timers: one service thread calls every timer's callback at
// absolute deadlines on CLOCK_MONOTONIC. Under the virtual clock the thread is
// idle and the virtual clock's owner runs the due calls itself.
#include "platform/mmsystem/clock.h"
#include "platform/mmsystem/mmsystem.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace platform::detail;

namespace {

constexpr std::size_t kSlots = 64;
constexpr UINT kMaxDelayMs = 1000000;
constexpr UINT kMaxResolutionMs = 1000;
constexpr int kServicePriority = 60;

timespec ToTimespec(std::uint64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000u);
    ts.tv_nsec = static_cast<long>(ns % 1000000000u);
    return ts;
}

// A mutex with priority inheritance, since the real-time service thread may
// wait for it while an ordinary thread holds it.
class Mutex {
  public:
    Mutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }
    pthread_mutex_t* native() { return &mutex_; }

  private:
    pthread_mutex_t mutex_;
};

// A condition variable whose timed waits use absolute CLOCK_MONOTONIC times.
class Condition {
  public:
    Condition() {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&cond_, &attr);
        pthread_condattr_destroy(&attr);
    }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    void wait(Mutex& m) { pthread_cond_wait(&cond_, m.native()); }
    void waitUntil(Mutex& m, std::uint64_t deadlineNs) {
        timespec ts = ToTimespec(deadlineNs);
        pthread_cond_timedwait(&cond_, m.native(), &ts);
    }
    void signal() { pthread_cond_signal(&cond_); }
    void broadcast() { pthread_cond_broadcast(&cond_); }

  private:
    pthread_cond_t cond_;
};

class Guard {
  public:
    explicit Guard(Mutex& m) : m_(m) { m_.lock(); }
    ~Guard() { m_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    Mutex& m_;
};

struct Slot {
    UINT id = 0;        // 0: free, killed or finished
    UINT runningId = 0; // the id whose callback runs right now, or 0
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    bool periodic = false;
    std::uint64_t periodNs = 0;
    std::uint64_t deadlineNs = 0;
};

// Depth of timer callbacks running on this thread, and the deadline of the
// innermost one.
thread_local int callbackDepth = 0;
thread_local std::uint64_t callbackDeadlineNs = 0;

class TimerService {
  public:
    UINT add(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic);
    MMRESULT kill(UINT id);
    std::optional<std::uint64_t> earliest();
    void runDue();
    int count();
    void wake();
    void stop();
    bool realtime() const { return realtime_.load(); }

  private:
    std::optional<std::uint64_t> earliestLocked() const;
    bool runOneDueLocked();
    bool startThreadLocked();
    void serviceLoop();
    void raisePriority();

    Mutex mutex_;
    Condition wake_; // timers added, clock switched, stop
    Condition done_; // a callback finished while someone waits for it
    std::array<Slot, kSlots> slots_{};
    UINT nextId_ = 1;
    int waiters_ = 0;
    bool quit_ = false;
    bool started_ = false;
    std::thread thread_;
    std::atomic<bool> realtime_{false};
};

// Never destroyed: callers may still kill timers while the process exits.
TimerService& Service() {
    static TimerService* service = new TimerService;
    return *service;
}

// Stops the service thread at exit, before the objects its callbacks use are
// destroyed (it is created after them).
struct ServiceStopper {
    ~ServiceStopper() { Service().stop(); }
};

std::optional<std::uint64_t> TimerService::earliestLocked() const {
    std::optional<std::uint64_t> best;
    for (const Slot& s : slots_)
        if (s.id != 0 && s.runningId == 0 && (!best || s.deadlineNs < *best)) best = s.deadlineNs;
    return best;
}

std::optional<std::uint64_t> TimerService::earliest() {
    Guard g(mutex_);
    return earliestLocked();
}

int TimerService::count() {
    Guard g(mutex_);
    int n = 0;
    for (const Slot& s : slots_)
        n += s.id != 0;
    return n;
}

void TimerService::wake() {
    Guard g(mutex_);
    wake_.signal();
}

bool TimerService::startThreadLocked() {
    if (started_) return true;
    try {
        thread_ = std::thread([this] { serviceLoop(); });
    } catch (...) {
        return false;
    }
    started_ = true;
    static ServiceStopper stopper;
    return true;
}

UINT TimerService::add(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic) {
    if (!callback || delayMs == 0 || delayMs > kMaxDelayMs) return 0;
    Guard g(mutex_);
    if (quit_ || (!VirtualClock() && !startThreadLocked())) return 0;
    Slot* free = nullptr;
    for (Slot& s : slots_)
        if (s.id == 0 && s.runningId == 0) {
            free = &s;
            break;
        }
    if (!free) return 0;
    UINT id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    // Deadlines fall in the same place of every millisecond, so that
    // timeGetTime() in a call reads exactly delayMs more than at timeSetEvent,
    // then period by period. On the real clock that place is the middle of the
    // millisecond: callers that wait for whole milliseconds of a due time then
    // run at most half a millisecond away from its exact moment.
    std::uint64_t now = ClockNowNs();
    std::uint64_t periodNs = std::uint64_t{delayMs} * kNsPerMs;
    std::uint64_t phaseNs = VirtualClock() ? 0 : kNsPerMs / 2;
    *free =
        Slot{id, 0, callback, user, periodic, periodNs, now - now % kNsPerMs + periodNs + phaseNs};
    wake_.signal();
    return id;
}

MMRESULT TimerService::kill(UINT id) {
    if (id == 0) return TIMERR_NOCANDO;
    Guard g(mutex_);
    for (Slot& s : slots_) {
        if (s.id != id && s.runningId != id) continue;
        // Killed already (by a concurrent kill) but still running: wait too.
        MMRESULT result = s.id == id ? TIMERR_NOERROR : TIMERR_NOCANDO;
        s.id = 0;
        // Inside a callback we must not wait: the running call may be our own.
        if (callbackDepth == 0) {
            ++waiters_;
            while (s.runningId == id)
                done_.wait(mutex_);
            --waiters_;
        }
        return result;
    }
    return TIMERR_NOCANDO;
}

// Runs the earliest call that is due; the lock is released during the call.
bool TimerService::runOneDueLocked() {
    std::uint64_t now = ClockNowNs();
    Slot* due = nullptr;
    for (Slot& s : slots_)
        if (s.id != 0 && s.runningId == 0 && s.deadlineNs <= now &&
            (!due || s.deadlineNs < due->deadlineNs ||
             (s.deadlineNs == due->deadlineNs && s.id < due->id)))
            due = &s;
    if (!due) return false;
    const UINT id = due->id;
    due->runningId = id;
    LPTIMECALLBACK callback = due->callback;
    DWORD_PTR user = due->user;
    std::uint64_t outerDeadline = callbackDeadlineNs;
    callbackDeadlineNs = due->deadlineNs;
    ++callbackDepth;
    mutex_.unlock();
    callback(id, 0, user, 0, 0);
    mutex_.lock();
    --callbackDepth;
    callbackDeadlineNs = outerDeadline;
    due->runningId = 0;
    if (due->id == id) {
        if (due->periodic) {
            due->deadlineNs += due->periodNs;
            // Far behind: skip the missed calls instead of bursting them out.
            now = ClockNowNs();
            if (now > due->deadlineNs && now - due->deadlineNs > due->periodNs)
                due->deadlineNs += (now - due->deadlineNs) / due->periodNs * due->periodNs;
        } else {
            due->id = 0;
        }
    }
    if (waiters_ > 0) done_.broadcast();
    return true;
}

void TimerService::runDue() {
    Guard g(mutex_);
    while (runOneDueLocked()) {
    }
}

void TimerService::raisePriority() {
    sched_param param{};
    param.sched_priority = kServicePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        realtime_.store(true);
        return;
    }
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void TimerService::serviceLoop() {
    raisePriority();
    Guard g(mutex_);
    while (!quit_) {
        if (VirtualClock()) {
            wake_.wait(mutex_);
            continue;
        }
        if (runOneDueLocked()) continue;
        std::optional<std::uint64_t> next = earliestLocked();
        if (!next) {
            wake_.wait(mutex_);
            continue;
        }
        // Far from the deadline, wait so that new timers wake us. Within the
        // last millisecond sleep to the exact deadline: every deadline falls in
        // the same place of a millisecond, so no timer created meanwhile can
        // fall earlier.
        std::uint64_t now = MonotonicNs();
        if (*next > now + kNsPerMs) {
            wake_.waitUntil(mutex_, *next - kNsPerMs);
            continue;
        }
        timespec ts = ToTimespec(*next);
        mutex_.unlock();
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        mutex_.lock();
    }
}

void TimerService::stop() {
    {
        Guard g(mutex_);
        if (quit_) return;
        quit_ = true;
        for (Slot& s : slots_)
            s.id = 0;
        wake_.signal();
    }
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

std::array<std::atomic<int>, kMaxResolutionMs + 1> periodRequests{};

} // namespace

UINT timeSetEvent(UINT delayMs, UINT /*resolutionMs*/, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags) {
    return Service().add(delayMs, callback, user, (flags & TIME_PERIODIC) != 0);
}

MMRESULT timeKillEvent(UINT timerId) {
    return Service().kill(timerId);
}

MMRESULT timeBeginPeriod(UINT resolutionMs) {
    if (resolutionMs == 0 || resolutionMs > kMaxResolutionMs) return TIMERR_NOCANDO;
    periodRequests[resolutionMs].fetch_add(1);
    return TIMERR_NOERROR;
}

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

std::uint64_t TimerCallDeadlineNs() {
    return callbackDeadlineNs;
}

bool TimerServiceRealtime() {
    return Service().realtime();
}

namespace detail {

std::optional<std::uint64_t> EarliestTimerDeadline() {
    return Service().earliest();
}
void RunDueTimers() {
    Service().runDue();
}
bool TimersExist() {
    return Service().count() > 0;
}
void WakeTimerService() {
    Service().wake();
}

} // namespace detail
} // namespace platform
