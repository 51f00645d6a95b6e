// Messages: posting, sending, the message loop's retrieval and dispatch, and
// window timers. Under the virtual clock an idle loop moves the clock on.
#include "platform/mmsystem/clock.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/window_state.h"

#include <cstdio>
#include <mutex>

using namespace platform::detail;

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

MSG QuitMessage() {
    return MSG{nullptr, WM_QUIT, 0, 0, timeGetTime()};
}

} // namespace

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
    MessageQueue& queue = CurrentQueue();
    const MessageFilter filter{hwnd, filterMin, filterMax};
    for (;;) {
        if (hwnd && !IsWindow(hwnd)) {
            *msg = MSG{};
            return FALSE;
        }
        Taken taken = queue.take(msg, filter, true, true);
        if (taken != Taken::None) return taken == Taken::Message;
        if (VirtualClock() && OnVirtualClockThread()) {
            // Idle: the virtual clock moves to the next deadline.
            if (platform::AdvanceVirtualClock()) continue;
            std::fprintf(stderr, "quarn: virtual clock: no message and no timer pending, "
                                 "the message loop ends\n");
            *msg = QuitMessage();
            return FALSE;
        }
        std::optional<std::uint64_t> deadline;
        if (!VirtualClock()) deadline = queue.earliestTimer();
        queue.wait(deadline);
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg || (hwnd && !IsWindow(hwnd))) return FALSE;
    const MessageFilter filter{hwnd, filterMin, filterMax};
    return CurrentQueue().take(msg, filter, (removeFlags & PM_REMOVE) != 0, true) != Taken::None;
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
    MessageQueue& queue = CurrentQueue();
    MSG msg;
    while (queue.take(&msg, MessageFilter{}, true, false) == Taken::Message)
        DispatchMessage(&msg);
}

} // namespace platform::detail
