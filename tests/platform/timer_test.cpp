// Multimedia timers on the virtual clock (exact) and on the real clock
// (kill semantics, ids), and window timers driven by the virtual clock.
#include "platform/test_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using testwin::Received;

namespace {

// Checks multimedia and window timers under two clocks. On the virtual clock time moves only when
// a test steps it or an idle message loop needs the next deadline, so call times are compared
// exactly, as offsets from kStart. On the real clock callbacks run on a service thread, and the
// tests check counts, ids, order and lower bounds instead. Callbacks get a pointer to a struct on
// the test's stack through the user argument, so a timer must be gone before that struct is; both
// fixtures check at teardown that no timer is left.
constexpr DWORD kStart = 1000;
// Marks a multimedia timer call in testwin::Log().
constexpr UINT kCallMarker = 0xFFFF0000u;

// What a test callback does on each call, beside being recorded.
struct Calls {
    // Entry k of times and entry k of ids belong to the same call.
    std::vector<DWORD> times;
    std::vector<UINT> ids;
    // Runs after the call is recorded, so times.size() is the number of the current call, counted
    // from 1, and ids.back() is the timer being called.
    std::function<void(Calls&)> onCall;
};

// Logs into testwin::Log() as well, with the timer id in wParam and no window, so that timer calls
// and window messages can be compared as one sequence.
void Record(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto& calls = *reinterpret_cast<Calls*>(user);
    calls.times.push_back(timeGetTime());
    calls.ids.push_back(id);
    testwin::Log().push_back(Received{nullptr, kCallMarker, id, 0, timeGetTime()});
    if (calls.onCall) calls.onCall(calls);
}

DWORD_PTR UserOf(Calls& calls) {
    return reinterpret_cast<DWORD_PTR>(&calls);
}

// Returns the new timer's id, or 0 when it is refused. `calls` is passed by address and must
// outlive the timer.
UINT StartRecording(UINT period, Calls& calls, UINT flags = TIME_PERIODIC) {
    return timeSetEvent(period, 1, Record, UserOf(calls), flags);
}

// The subtraction is unsigned and wraps at 32 bits, so an offset stays right even when the clock
// passes zero between origin and t.
std::vector<DWORD> Offsets(const std::vector<DWORD>& times, DWORD origin) {
    std::vector<DWORD> out;
    for (DWORD t : times)
        out.push_back(t - origin);
    return out;
}

// Each test starts at kStart with an empty queue and log. The return to the real clock is refused
// while timers exist, so a test has to kill what it sets; otherwise teardown fails and the virtual
// clock stays on for the tests that follow.
class VirtualClockTest : public testwin::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(platform::UseVirtualClock(kStart));
    }
    void TearDown() override {
        WindowTest::TearDown();
        EXPECT_EQ(platform::ActiveTimerCount(), 0);
        EXPECT_TRUE(platform::UseRealClock());
    }
    // A recording window; the log starts afresh after its WM_CREATE.
    HWND Window() {
        // Goes through the base method so that the window is remembered and destroyed at teardown.
        // Clearing the log drops the creation messages, which tests comparing the whole log would
        // otherwise see.
        HWND w = WindowTest::Window();
        testwin::Log().clear();
        return w;
    }
    // Runs a plain message loop until GetMessage returns 0.
    static void RunLoop() {
        MSG msg;
        // With an empty queue GetMessage moves the virtual clock to the next deadline. It returns
        // 0 on a posted quit, and also when no timer is left to wait for.
        while (GetMessage(&msg, nullptr, 0, 0))
            DispatchMessage(&msg);
    }
};

TEST_F(VirtualClockTest, FirstCallComesOnePeriodAfterSetThenOneEveryPeriod) {
    struct Case {
        UINT period;
        DWORD setAt; // offset from the start at which the timer is set
    };
    for (Case c : {Case{1, 0}, Case{2, 0}, Case{7, 3}, Case{1000, 1}}) {
        SCOPED_TRACE(c.period);
        // Restarts the clock for each case, which is accepted only because the previous case
        // killed its timer.
        ASSERT_TRUE(platform::UseVirtualClock(kStart));
        platform::RunVirtualClockUntil(kStart + c.setAt);
        Calls calls;
        UINT id = StartRecording(c.period, calls);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(timeGetTime(), kStart + c.setAt) << "setting a timer moves no time";
        // With a single timer each step runs one call. For period 7 set at offset 3 the calls come
        // at 10, 17, 24 and 31.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(platform::AdvanceVirtualClock());
        std::vector<DWORD> expected;
        for (DWORD k = 1; k <= 4; ++k)
            expected.push_back(c.setAt + k * c.period);
        EXPECT_EQ(Offsets(calls.times, kStart), expected);
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    }
}

TEST_F(VirtualClockTest, KillInsideTheCallbackEndsTheTimer) {
    Calls calls;
    calls.onCall = [](Calls& c) {
        if (c.times.size() == 3) {
            EXPECT_EQ(timeKillEvent(c.ids.back()), TIMERR_NOERROR);
        }
    };
    UINT id = StartRecording(4, calls);
    // The step returns false once no timer is left. The kill in the third call, at offset 12, is
    // what ends this loop.
    while (platform::AdvanceVirtualClock()) {
    }
    EXPECT_EQ(Offsets(calls.times, kStart), (std::vector<DWORD>{4, 8, 12}));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO) << "already killed";
}

// The engine's tempo change: kill the running timer and create its successor
// from inside the callback.
TEST_F(VirtualClockTest, TimerRecreatedInsideItsCallbackStartsOnePeriodLater) {
    Calls calls;
    UINT current = 0;
    // `current` is captured by reference because the callback replaces it: the second kill must
    // reach the successor, not the first timer.
    calls.onCall = [&current](Calls& c) {
        if (c.times.size() == 2) {
            EXPECT_EQ(timeKillEvent(current), TIMERR_NOERROR);
            // The successor counts from the instant it is set, not from the old timer's schedule:
            // set at offset 10 with period 3, it is called at 13, 16 and 19.
            current = timeSetEvent(3, 1, Record, UserOf(c), TIME_PERIODIC);
            EXPECT_NE(current, 0u);
        }
        if (c.times.size() == 5) {
            EXPECT_EQ(timeKillEvent(current), TIMERR_NOERROR);
        }
    };
    current = StartRecording(5, calls);
    UINT first = current;
    while (platform::AdvanceVirtualClock()) {
    }
    EXPECT_EQ(Offsets(calls.times, kStart), (std::vector<DWORD>{5, 10, 13, 16, 19}));
    EXPECT_EQ(calls.ids[1], first);
    EXPECT_NE(calls.ids[2], first) << "a new id";
    EXPECT_EQ(calls.ids[2], current);
}

TEST_F(VirtualClockTest, OneShotRunsOnceThenIsGone) {
    Calls calls;
    UINT id = StartRecording(6, calls, TIME_ONESHOT);
    EXPECT_EQ(platform::ActiveTimerCount(), 1);
    // No kill is needed to end this loop: the timer leaves the table by itself after its call,
    // which is why the later kill finds nothing.
    while (platform::AdvanceVirtualClock()) {
    }
    EXPECT_EQ(Offsets(calls.times, kStart), (std::vector<DWORD>{6}));
    EXPECT_EQ(platform::ActiveTimerCount(), 0);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

TEST_F(VirtualClockTest, CallsAtTheSameInstantRunInOrderOfCreation) {
    Calls a, b;
    UINT ida = StartRecording(2, a);
    UINT idb = StartRecording(1, b);
    // One step runs all calls due at one instant, so four steps cover offsets 1 to 4 and give six
    // calls. At 2 and 4 both timers are due, and ida goes first because it was created first,
    // although its period is longer.
    for (int i = 0; i < 4; ++i)
        platform::AdvanceVirtualClock();
    std::vector<std::pair<UINT, DWORD>> order;
    for (const Received& r : testwin::Log())
        order.emplace_back(r.wParam, r.time - kStart);
    EXPECT_EQ(order, (std::vector<std::pair<UINT, DWORD>>{
                         {idb, 1}, {ida, 2}, {idb, 2}, {idb, 3}, {ida, 4}, {idb, 4}}));
    timeKillEvent(ida);
    timeKillEvent(idb);
}

TEST_F(VirtualClockTest, WindowTimersComeThroughTheQueueAtTheirDeadlines) {
    HWND w = Window();
    ASSERT_EQ(SetTimer(w, 7, 50, nullptr), 7u);
    MSG msg;
    std::vector<DWORD> times;
    // Nothing steps the clock here; GetMessage does it when the queue is empty, jumping to 50, 100
    // and 150.
    while (times.size() < 3 && GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER) {
            EXPECT_EQ(msg.wParam, 7u);
            times.push_back(timeGetTime() - kStart);
        }
        DispatchMessage(&msg);
    }
    EXPECT_EQ(times, (std::vector<DWORD>{50, 100, 150}));
    EXPECT_TRUE(KillTimer(w, 7));
    // Ending an idle loop prints a warning, captured here to keep it out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0)) << "nothing left: the loop ends";
    testing::internal::GetCapturedStderr();
}

// Every message posted at one instant is dispatched before the clock moves.
TEST_F(VirtualClockTest, LoopDrainsTheQueueBeforeTheClockAdvances) {
    HWND w = Window();
    Calls calls;
    calls.onCall = [w](Calls& c) {
        for (UINT k = 0; k < 3; ++k)
            EXPECT_TRUE(PostMessage(w, WM_USER + k, 0, 0));
        // The quit is posted after the third call's messages and must not overtake them: all three
        // are still expected at offset 6.
        if (c.times.size() == 3) {
            timeKillEvent(c.ids.back());
            PostQuitMessage(0);
        }
    };
    StartRecording(2, calls);
    RunLoop();
    std::vector<std::pair<UINT, DWORD>> seen;
    for (const Received& r : testwin::Log())
        seen.emplace_back(r.message, r.time - kStart);
    std::vector<std::pair<UINT, DWORD>> expected;
    for (DWORD t : {2u, 4u, 6u}) {
        expected.emplace_back(kCallMarker, t);
        for (UINT k = 0; k < 3; ++k)
            expected.emplace_back(WM_USER + k, t);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(VirtualClockTest, BurstBeyondTheQueueCapacityLosesOnlyTheExcess) {
    HWND w = Window();
    std::vector<int> accepted;
    Calls calls;
    calls.onCall = [w, &accepted](Calls& c) {
        int n = 0;
        // Adds 1 for each accepted message. Of 70 posts the queue takes 64 and refuses the last 6.
        for (int k = 0; k < 70; ++k)
            n += PostMessage(w, WM_USER, static_cast<WPARAM>(k), 0);
        accepted.push_back(n);
        if (c.times.size() == 2) timeKillEvent(c.ids.back());
    };
    StartRecording(1, calls);
    testing::internal::CaptureStderr();
    // No quit is posted: the loop ends because the second call kills the timer and nothing is
    // pending, hence the captured warning.
    RunLoop();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted, (std::vector<int>{64, 64}));
    auto posted = testwin::Messages(WM_USER);
    ASSERT_EQ(posted.size(), 128u);
    // Index 63 is the last message accepted from the first burst, and index 64 the first of the
    // second. The second burst again gets 64 places because the loop emptied the queue before the
    // clock moved to offset 2.
    EXPECT_EQ(posted[63].wParam, 63u);
    EXPECT_EQ(posted[63].time, kStart + 1);
    EXPECT_EQ(posted[64].wParam, 0u);
    EXPECT_EQ(posted[64].time, kStart + 2);
}

TEST_F(VirtualClockTest, IdleLoopWithNothingPendingEndsWithAWarning) {
    MSG msg{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_NE(err.find("virtual clock"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(timeGetTime(), kStart);
}

TEST_F(VirtualClockTest, MultimediaCallsRunBeforeWindowTimersOfTheSameInstant) {
    HWND w = Window();
    // The window timer is set first, so the expected order cannot come from order of creation.
    SetTimer(w, 1, 10, nullptr);
    Calls calls;
    calls.onCall = [w](Calls&) { PostMessage(w, WM_USER, 0, 0); };
    UINT id = StartRecording(10, calls);
    platform::RunVirtualClockUntil(kStart + 10);
    std::vector<UINT> order;
    for (const Received& r : testwin::Log())
        order.push_back(r.message);
    EXPECT_EQ(order, (std::vector<UINT>{kCallMarker, WM_USER, WM_TIMER}));
    timeKillEvent(id);
    KillTimer(w, 1);
}

TEST_F(VirtualClockTest, RunUntilDispatchesUpToTheTargetInclusiveAndStopsThere) {
    HWND w = Window();
    Calls calls;
    calls.onCall = [w](Calls&) { PostMessage(w, WM_USER, 0, 0); };
    UINT id = StartRecording(10, calls);
    // Calls fall at 10, 20 and 30. The clock still goes on to 35, where nothing is due, and the
    // messages posted on the way are dispatched within this call.
    platform::RunVirtualClockUntil(kStart + 35);
    EXPECT_EQ(timeGetTime(), kStart + 35);
    EXPECT_EQ(testwin::Messages(WM_USER).size(), 3u);
    platform::RunVirtualClockUntil(kStart + 40);
    auto posted = testwin::Messages(WM_USER);
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted.back().time, kStart + 40);
    platform::RunVirtualClockUntil(kStart + 5);
    EXPECT_EQ(timeGetTime(), kStart + 40) << "a target in the past moves nothing";
    timeKillEvent(id);
}

TEST_F(VirtualClockTest, ClockWrapsAt32Bits) {
    // Starts 16 ms before the 32-bit wrap. The target 0x10 is a smaller number than the start but
    // lies 32 ms ahead, so targets have to be compared by wrapped difference, not by size.
    ASSERT_TRUE(platform::UseVirtualClock(0xFFFFFFF0u));
    Calls calls;
    UINT id = StartRecording(8, calls);
    platform::RunVirtualClockUntil(0x10);
    EXPECT_EQ(calls.times, (std::vector<DWORD>{0xFFFFFFF8u, 0x0u, 0x8u, 0x10u}));
    EXPECT_EQ(timeGetTime(), 0x10u);
    timeKillEvent(id);
}

TEST_F(VirtualClockTest, ClockCannotChangeWhileTimersExist) {
    Calls calls;
    UINT id = StartRecording(5, calls);
    testing::internal::CaptureStderr();
    // Either kind of timer blocks a switch: a multimedia timer here, a window timer below. A
    // refused switch leaves both the mode and the time as they were.
    EXPECT_FALSE(platform::UseRealClock());
    timeKillEvent(id);
    HWND w = Window();
    SetTimer(w, 1, 5, nullptr);
    EXPECT_FALSE(platform::UseVirtualClock(0));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(platform::VirtualClockActive());
    EXPECT_EQ(timeGetTime(), kStart);
    KillTimer(w, 1);
}

// Real clock: no assertion on how late or early calls come.

bool WaitFor(const std::function<bool()>& done) {
    // The bound only keeps a failing test from hanging. Conditions are polled from the test thread
    // while callbacks run on another, so they read atomics.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Shared between the service thread and the test thread. `running` is above 0 exactly while a
// callback is inside Count, and sleepMs stretches that time so that a kill can be made to land in
// it.
struct Counter {
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> sleepMs{0};
};

void Count(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto& c = *reinterpret_cast<Counter*>(user);
    c.running.fetch_add(1);
    c.calls.fetch_add(1);
    if (int ms = c.sleepMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Must stay the last access to the counter: once a kill has returned, the test may let the
    // counter go out of scope.
    c.running.fetch_sub(1);
}

class RealClockTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(platform::VirtualClockActive()); }
    void TearDown() override { EXPECT_EQ(platform::ActiveTimerCount(), 0); }
};

TEST_F(RealClockTest, KillFromAnotherThreadWaitsForTheRunningCallback) {
    Counter c;
    c.sleepMs = 30;
    UINT id = timeSetEvent(1, 1, Count, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Makes sure the kill comes during a callback, which then has up to 30 ms left to sleep.
    ASSERT_TRUE(WaitFor([&] { return c.running.load() == 1; }));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(c.running.load(), 0) << "kill returned while the callback ran";
    int calls = c.calls.load();
    // Longer than one 30 ms callback, so a call that slipped past the kill would have shown up in
    // the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(c.calls.load(), calls) << "a call after the kill";
}

TEST_F(RealClockTest, ConcurrentKillsBothWaitAndOneSucceeds) {
    Counter c;
    c.sleepMs = 30;
    UINT id = timeSetEvent(1, 1, Count, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_TRUE(WaitFor([&] { return c.running.load() == 1; }));
    std::atomic<int> succeeded{0}, stillRunning{0};
    auto kill = [&] {
        // Only one of the two kills may report success, but the other must also hold back until
        // the callback has finished, so both sample `running` after returning.
        succeeded += timeKillEvent(id) == TIMERR_NOERROR;
        stillRunning += c.running.load();
    };
    std::thread a(kill), b(kill);
    a.join();
    b.join();
    EXPECT_EQ(succeeded.load(), 1);
    EXPECT_EQ(stillRunning.load(), 0);
}

TEST_F(RealClockTest, NoCallFollowsAKillFromAnyThread) {
    for (int round = 0; round < 20; ++round) {
        Counter c;
        UINT id = timeSetEvent(1, 1, Count, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
        ASSERT_NE(id, 0u);
        // Waits 0, 0.5, 1, 1.5 or 2 ms, so that the kills land at different points of the 1 ms
        // period.
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 5)));
        std::thread killer([id] { EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR); });
        killer.join();
        int calls = c.calls.load();
        EXPECT_EQ(c.running.load(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EXPECT_EQ(c.calls.load(), calls);
    }
}

struct Chain {
    std::atomic<int> calls{0};
    std::atomic<UINT> current{0};
    std::atomic<bool> failed{false};
    // Guards ids, and also holds back the first callback until the test has stored the first
    // timer's id.
    std::mutex idsMutex;
    std::vector<UINT> ids;
};

// Kills its own timer and starts a successor, ten times, on the service thread.
void Rechain(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto& c = *reinterpret_cast<Chain*>(user);
    std::lock_guard<std::mutex> lock(c.idsMutex);
    // fetch_add returns the old value, so calls 1 to 10 re-create the timer and call 11 returns
    // here, leaving the last timer running for the test to kill.
    if (c.calls.fetch_add(1) >= 10) return;
    if (id != c.current.load()) c.failed = true;
    // Runs inside the callback of the timer it kills. A kill that waited for the running callback
    // here would wait for itself forever.
    if (timeKillEvent(id) != TIMERR_NOERROR) c.failed = true;
    UINT next = timeSetEvent(1, 1, Rechain, user, TIME_PERIODIC);
    if (next == 0) c.failed = true;
    c.ids.push_back(next);
    c.current = next;
}

TEST_F(RealClockTest, KillAndSetInsideTheCallbackDoNotWait) {
    Chain c;
    {
        // The first call may come at once: it waits until the id is stored.
        std::lock_guard<std::mutex> lock(c.idsMutex);
        c.current = timeSetEvent(1, 1, Rechain, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
        c.ids.push_back(c.current);
    }
    ASSERT_TRUE(WaitFor([&] { return c.calls.load() > 10; }));
    // Called without idsMutex held: the kill waits for a running callback, and that callback may
    // itself be waiting for the mutex.
    EXPECT_EQ(timeKillEvent(c.current), TIMERR_NOERROR);
    EXPECT_FALSE(c.failed.load());
    std::lock_guard<std::mutex> lock(c.idsMutex);
    // The first timer plus ten successors, all with different ids.
    EXPECT_EQ(std::set<UINT>(c.ids.begin(), c.ids.end()).size(), 11u);
}

TEST_F(RealClockTest, IdsAreNeverReused) {
    Counter c;
    std::set<UINT> ids;
    for (int i = 0; i < 200; ++i) {
        UINT id = timeSetEvent(1 + i % 3, 1, Count, reinterpret_cast<DWORD_PTR>(&c),
                               i % 2 ? TIME_PERIODIC : TIME_ONESHOT);
        ASSERT_NE(id, 0u);
        ids.insert(id);
        // The result is not checked, since a one-shot may already have run. Killing in each round
        // also keeps the table from filling: it holds 64 timers and 200 are created.
        timeKillEvent(id);
    }
    EXPECT_EQ(ids.size(), 200u);
}

TEST_F(RealClockTest, OneShotIsCalledOnce) {
    Counter c;
    UINT id = timeSetEvent(2, 1, Count, reinterpret_cast<DWORD_PTR>(&c), TIME_ONESHOT);
    ASSERT_TRUE(WaitFor([&] { return platform::ActiveTimerCount() == 0; }));
    // Five periods more, enough for a wrongly repeated call to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(c.calls.load(), 1);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

struct Stamps {
    std::atomic<DWORD> setAt{0};
    std::atomic<int> calls{0};
    std::atomic<DWORD> firstCall{0};
    std::atomic<std::uint64_t> deadline{0};
};

void Stamp(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto& s = *reinterpret_cast<Stamps*>(user);
    // Only the first call is stamped. The count goes up before the stamps are written, so seeing
    // calls > 0 does not yet mean they are there.
    if (s.calls.fetch_add(1) == 0) {
        s.firstCall = timeGetTime();
        s.deadline = platform::TimerCallDeadlineNs();
    }
}

TEST_F(RealClockTest, FirstCallReadsOnePeriodLaterWithItsDeadlineOnAWholeMillisecond) {
    Stamps s;
    s.setAt = timeGetTime();
    UINT id = timeSetEvent(5, 1, Stamp, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_TRUE(WaitFor([&] { return s.calls.load() > 0; }));
    // Also waits for a callback still running, so both stamps are complete before they are read.
    timeKillEvent(id);
    EXPECT_GE(static_cast<DWORD>(s.firstCall - s.setAt), 5u);
    EXPECT_EQ(s.deadline % 1000000, 0u);
    // The deadline in whole milliseconds is on the same scale as timeGetTime, and a call may come
    // late but not before it.
    EXPECT_GE(s.firstCall.load(), static_cast<DWORD>(s.deadline / 1000000));
    EXPECT_EQ(platform::TimerCallDeadlineNs(), 0u) << "outside a callback";
}

struct Reads {
    std::atomic<int> calls{0};
    std::array<std::atomic<DWORD>, 200> ms{};
};

void NoteRead(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto& r = *reinterpret_cast<Reads*>(user);
    int n = r.calls.fetch_add(1);
    // Calls beyond the 200 slots are counted but not stored; the timer may run on past the 150 the
    // test looks at.
    if (n < static_cast<int>(r.ms.size())) r.ms[n] = timeGetTime();
}

// Holds the service thread for 1.3 ms, so that a call due at the same
// deadline starts in the following millisecond.
void Hold(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1300);
    while (std::chrono::steady_clock::now() < until) {
    }
}

TEST_F(RealClockTest, ACallThatStartedLateIsNotFollowedByOneInItsMillisecond) {
    Reads r;
    // Created first, the holding timer's calls run first at shared deadlines.
    UINT hold = timeSetEvent(7, 1, Hold, 0, TIME_PERIODIC);
    // Deadlines lie on whole milliseconds, so this timer shares every deadline of the holding one.
    // If both are due at 7, the hold lasts until about 8.3 and this call reads 8; the call due at
    // 8 must then not read 8 again.
    UINT id = timeSetEvent(1, 1, NoteRead, reinterpret_cast<DWORD_PTR>(&r), TIME_PERIODIC);
    ASSERT_TRUE(WaitFor([&] { return r.calls.load() >= 150; }));
    timeKillEvent(id);
    timeKillEvent(hold);
    for (int i = 1; i < 150; ++i)
        EXPECT_GT(r.ms[i].load(), r.ms[i - 1].load()) << "calls " << i - 1 << " and " << i;
}

TEST_F(RealClockTest, TableHoldsSixtyFourTimers) {
    Counter c;
    std::vector<UINT> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back(timeSetEvent(1000000, 1, Count, reinterpret_cast<DWORD_PTR>(&c), 1));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    EXPECT_EQ(timeSetEvent(1000000, 1, Count, reinterpret_cast<DWORD_PTR>(&c), 1), 0u);
    for (UINT id : ids)
        timeKillEvent(id);
}

TEST_F(RealClockTest, BadArgumentsAreRefused) {
    Counter c;
    auto user = reinterpret_cast<DWORD_PTR>(&c);
    EXPECT_EQ(timeSetEvent(0, 1, Count, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 1, Count, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1, 1, nullptr, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeKillEvent(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeKillEvent(0xFFFFFFF0u), TIMERR_NOCANDO);
}

TEST(TimerPeriodTest, RequestsAreCountedAndBadResolutionsRefused) {
    // The count is compared with its value at the start, so requests still open from elsewhere do
    // not matter.
    int before = platform::TimerPeriodsBegun();
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(1001), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(7), TIMERR_NOCANDO) << "never begun";
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(15), TIMERR_NOERROR);
    EXPECT_EQ(platform::TimerPeriodsBegun(), before + 3);
    EXPECT_EQ(timeEndPeriod(15), TIMERR_NOERROR);
    // Requests are matched by resolution: 15 was begun once and ended once, so another end is
    // refused even though two requests for 1 are still open.
    EXPECT_EQ(timeEndPeriod(15), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(platform::TimerPeriodsBegun(), before);
}

} // namespace
