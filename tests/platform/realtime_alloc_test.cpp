// The timer thread allocates nothing: neither the service between calls nor
// the calls the playback engine makes from its callback (timeGetTime,
// PostMessage, also to a full queue, timeKillEvent and timeSetEvent for a
// tempo change, timeBeginPeriod/timeEndPeriod).
#include "test_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
// Set on the timer service thread by the first callback.
thread_local bool countHere = false;
std::atomic<int> allocations{0};
} // namespace

// Pass-through allocation that counts what the timer thread allocates.
// (GCC takes the free() in a replaced operator delete for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countHere) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Engine {
    HWND window;
    std::atomic<UINT> id{0};
    std::atomic<int> calls{0};
    std::atomic<bool> failed{false};
};

void EngineLikeCallback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    countHere = true;
    auto& e = *reinterpret_cast<Engine*>(user);
    int n = e.calls.fetch_add(1);
    if (n >= 40) return;
    DWORD now = timeGetTime();
    for (int k = 0; k < 70; ++k)
        PostMessage(e.window, WM_USER, now, k); // overfills the queue
    if (n % 10 == 9) {
        // A tempo change: the timer is replaced from inside its own call.
        timeKillEvent(id);
        timeEndPeriod(1);
        UINT next = timeSetEvent(1, 1, EngineLikeCallback, user, TIME_PERIODIC);
        timeBeginPeriod(1);
        if (next == 0) e.failed = true;
        e.id = next;
    }
}

TEST(RealtimeAllocationTest, TimerThreadAllocatesNothing) {
    ASSERT_FALSE(platform::VirtualClockActive());
    HWND w = testwin::CreateRecorder();
    Engine e;
    e.window = w;
    allocations = 0;
    timeBeginPeriod(1);
    e.id = timeSetEvent(1, 1, EngineLikeCallback, reinterpret_cast<DWORD_PTR>(&e), TIME_PERIODIC);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (e.calls.load() <= 40 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(timeKillEvent(e.id), TIMERR_NOERROR);
    timeEndPeriod(1);
    EXPECT_GT(e.calls.load(), 40);
    EXPECT_FALSE(e.failed.load());
    EXPECT_EQ(allocations.load(), 0);
    DestroyWindow(w);
    testwin::DrainQueue();
}

} // namespace
