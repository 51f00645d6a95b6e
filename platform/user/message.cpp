// Messages: posting, sending, the message loop's retrieval (posted messages,
// paint, window timers) and dispatch. Under the virtual clock an idle loop
// moves the clock on.
#include "platform/mmsystem/clock.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/end_session.h"
#include "platform/user/window_state.h"

#include <cstdio>
#include <mutex>

using namespace platform::detail;
using platform::user::EndSessionRequested;

namespace {

WNDPROC ProcOf(HWND hwnd) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w ? w->cls->proc : nullptr;
}

// The queue of a window, with the state lock held.
MessageQueue* QueueOfLocked(HWND hwnd) {
    Window* w = FindWindowLocked(hwnd);
    return w ? w->queue : nullptr;
}

// A WM_PAINT for the first visible window of this queue that the filter
// admits and that has an update region.
bool TakePaint(MessageQueue& queue, const MessageFilter& filter, MSG* out) {
    if (!filter.admits(filter.hwnd, WM_PAINT)) return false;
    std::shared_lock lock(State().lock);
    for (std::uintptr_t h : State().windows.order()) {
        Window* w = State().windows.find(h);
        if (w->queue != &queue || !w->hasUpdate || w->destroying || !w->redraw) continue;
        if (!filter.admits(w->hwnd, WM_PAINT) || !IsVisibleLocked(*w)) continue;
        *out = MSG{w->hwnd, WM_PAINT, 0, 0, timeGetTime()};
        return true;
    }
    return false;
}

// Posted messages (and a quit), then paint, then timers.
Taken TakeAny(MessageQueue& queue, const MessageFilter& filter, bool remove, bool allowQuit,
              MSG* out) {
    Taken taken = queue.takePosted(out, filter, remove, allowQuit);
    if (taken != Taken::None) return taken;
    if (TakePaint(queue, filter, out)) return Taken::Message;
    if (queue.takeTimer(out, filter, remove)) return Taken::Message;
    return Taken::None;
}

} // namespace

namespace platform::detail {

Next NextMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool (*stop)(void*),
                 void* context) {
    MessageQueue& queue = CurrentQueue();
    const MessageFilter filter{hwnd, filterMin, filterMax};
    for (;;) {
        if (stop && stop(context)) return Next::Stopped;
        // The end of the session comes before anything the queue holds: a
        // modal loop ends at each request, the thread's main loop once.
        if (EndSessionRequested() && (stop || TakeEndSession())) return Next::EndSession;
        if (hwnd && !IsWindow(hwnd)) {
            *msg = MSG{};
            return Next::Quit;
        }
        Taken taken = TakeAny(queue, filter, true, true, msg);
        if (taken == Taken::Message) {
            queue.pumpHook();
            return Next::Message;
        }
        if (taken == Taken::Quit) return Next::Quit;
        if (VirtualClock() && OnVirtualClockThread()) {
            // Idle: the virtual clock moves to the next deadline.
            if (platform::AdvanceVirtualClock()) continue;
            *msg = MSG{nullptr, WM_QUIT, 0, 0, timeGetTime()};
            return Next::Idle;
        }
        std::optional<std::uint64_t> deadline;
        if (!VirtualClock()) deadline = queue.earliestTimer();
        queue.wait(deadline);
    }
}

} // namespace platform::detail

// REALTIME: runs on the timer thread; never allocates, locks or waits, and its only system call is
// the eventfd write that wakes a waiting owner.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Queues are never freed, so the one found stays valid while we post.
    MessageQueue* queue = Directory().find(HandleValue(hwnd));
    return queue && queue->post(MSG{hwnd, msg, wParam, lParam, timeGetTime()});
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = ProcOf(hwnd);
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return FALSE;
    Next next = NextMessage(msg, hwnd, filterMin, filterMax, nullptr, nullptr);
    while (next == Next::EndSession) {
        EndSessionOfThread();
        next = NextMessage(msg, hwnd, filterMin, filterMax, nullptr, nullptr);
    }
    if (next == Next::Idle)
        std::fprintf(stderr, "quarn: virtual clock: no message and no timer pending, "
                             "the message loop ends\n");
    return next == Next::Message;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg || (hwnd && !IsWindow(hwnd))) return FALSE;
    const MessageFilter filter{hwnd, filterMin, filterMax};
    return TakeAny(CurrentQueue(), filter, (removeFlags & PM_REMOVE) != 0, true, msg) !=
           Taken::None;
}

BOOL TranslateMessage(const MSG* /*msg*/) {
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        if (msg->hwnd && !IsWindow(msg->hwnd)) return 0;
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, timeGetTime());
        return 0;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    CurrentQueue().postQuit(exitCode);
}

BOOL SetMessageQueue(int size) {
    return size > 0 && CurrentQueue().resize(static_cast<std::size_t>(size));
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, void* timerProc) {
    if (id == 0) return 0;
    std::shared_lock lock(State().lock);
    MessageQueue* queue = QueueOfLocked(hwnd);
    return queue ? queue->setTimer(hwnd, id, elapseMs, reinterpret_cast<std::uintptr_t>(timerProc))
                 : 0;
}

BOOL KillTimer(HWND hwnd, UINT id) {
    std::shared_lock lock(State().lock);
    MessageQueue* queue = QueueOfLocked(hwnd);
    return queue && queue->killTimer(hwnd, id);
}

namespace platform::detail {

namespace {

std::optional<std::uint64_t> EarliestWindowTimerDeadline() {
    std::shared_lock lock(State().lock);
    std::optional<std::uint64_t> best;
    for (MessageQueue* queue : State().queues) {
        std::optional<std::uint64_t> t = queue->earliestTimer();
        if (t && (!best || *t < *best)) best = t;
    }
    return best;
}

void FireWindowTimers(std::uint64_t nowNs) {
    std::shared_lock lock(State().lock);
    for (MessageQueue* queue : State().queues)
        queue->fireTimers(nowNs);
}

bool WindowTimersExist() {
    std::shared_lock lock(State().lock);
    for (MessageQueue* queue : State().queues)
        if (queue->hasTimers()) return true;
    return false;
}

void DispatchPostedMessages() {
    platform::user::DispatchWaiting();
}

constexpr WindowClock kWindowClock{EarliestWindowTimerDeadline, FireWindowTimers, WindowTimersExist,
                                   DispatchPostedMessages};

} // namespace

void ConnectWindowTimersToClock() {
    ConnectWindowClock(&kWindowClock);
}

} // namespace platform::detail

namespace platform::user {

void SetWaitFunction(WaitFunction wait) {
    SetWaitHook(wait);
}

int WakeDescriptor() {
    return CurrentQueue().wakeFd();
}

int DispatchWaiting() {
    MessageQueue& queue = CurrentQueue();
    MSG msg;
    int n = 0;
    // Bounded, so that a window that keeps invalidating itself cannot hold
    // the caller here for good.
    for (; n < 4096; ++n) {
        if (TakeAny(queue, MessageFilter{}, true, false, &msg) != Taken::Message) break;
        DispatchMessage(&msg);
    }
    return n;
}

void BeginNativeModal() {
    CurrentQueue().forceWakes(true);
}

void EndNativeModal() {
    CurrentQueue().forceWakes(false);
}

void ClearWake() {
    CurrentQueue().clearPendingWake();
}

std::optional<std::uint64_t> NextTimerDeadline() {
    return CurrentQueue().earliestTimer();
}

std::uint64_t ClockNowNs() {
    return platform::detail::ClockNowNs();
}

} // namespace platform::user
