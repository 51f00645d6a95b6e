/*
 * Holds the request as a process-wide flag with a round number, which each thread compares with
 * its own record so as to answer once per round. The flag is set before the queues are woken, so a
 * woken loop finds it.
 */
#include "platform/user/end_session.h"

#include "platform/user/window_state.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> requested{false};
// Bumped by ForgetEndSession, so that a thread that took an earlier request
// takes the next one again.
std::atomic<unsigned> requestRound{0};
thread_local unsigned takenRound = 0;
// Needed beside takenRound, whose initial 0 equals the first round and would otherwise look like a
// request already taken.
thread_local bool taken = false;

} // namespace

namespace platform::user {

void RequestEndSession() {
    requested.store(true);
    std::shared_lock lock(detail::State().lock);
    for (detail::MessageQueue* queue : detail::State().queues)
        queue->wake();
}

bool EndSessionRequested() {
    return requested.load();
}

void ForgetEndSession() {
    requested.store(false);
    requestRound.fetch_add(1);
}

} // namespace platform::user

namespace platform::detail {

bool TakeEndSession() {
    if (!requested.load()) return false;
    const unsigned now = requestRound.load();
    if (taken && takenRound == now) return false;
    taken = true;
    takenRound = now;
    return true;
}

void EndSessionOfThread() {
    MessageQueue* queue = &CurrentQueue();
    std::vector<HWND> tops;
    {
        std::shared_lock lock(State().lock);
        for (std::uintptr_t h : State().windows.order()) {
            const Window* w = State().windows.find(h);
            if (w->queue == queue && !w->isChild() && !w->dialog && !w->destroying &&
                w->parent != HWND_MESSAGE)
                tops.push_back(w->hwnd);
        }
    }
    // Messages go out after the lock is released, since handlers may create or destroy windows;
    // hence IsWindow before each send.
    for (HWND hwnd : tops)
        if (IsWindow(hwnd) && SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0) && IsWindow(hwnd))
            SendMessage(hwnd, WM_CLOSE, 0, 0);
}

} // namespace platform::detail
