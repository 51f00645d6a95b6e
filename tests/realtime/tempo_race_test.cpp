// Races between the window's tempo change and the timer callback, made
// certain on the real clock: the callback is held in a send (by the send
// observer) until the window's setTmp has claimed the running timer in its
// kill, then goes on to what the race is about.
#include "engine/seqtick.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/user.h"
#include "song/song_header.h"
#include "transport/ports.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr BYTE kHoldNote = 99; // the note whose send holds the callback

std::atomic<bool> holding{false};
std::atomic<bool> released{false};
std::array<std::atomic<DWORD>, 256> clockElapsed{};
std::atomic<std::size_t> clockCount{0};
std::atomic<bool> countClock{false};

// On the timer thread.
void observe(void*, UINT, DWORD message) {
    if ((message & 0xFF) == 0xF8) {
        if (!countClock.load() || !songHeader) return;
        std::size_t n = clockCount.fetch_add(1);
        if (n < clockElapsed.size())
            clockElapsed[n].store(timeGetTime() - loadShared(songHeader->startTime));
        return;
    }
    if ((message & 0xF0) != 0x90 || ((message >> 8) & 0x7F) != kHoldNote) return;
    holding.store(true);
    // Held until the window's kill has claimed the timer (it then waits for
    // this call), at most two seconds.
    auto until = Clock::now() + std::chrono::seconds(2);
    while (platform::ActiveTimerCount() != 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    released.store(true);
}

class TempoRace : public ::testing::Test {
  protected:
    void SetUp() override {
        holding = false;
        released = false;
        clockCount = 0;
        countClock = false;
        // The clock goes out through the program's port table.
        setLoadHandoff(playbackHandoff());
        platform::UseTestMidiDevices({{"out0"}});
        platform::SetMidiSendObserver(observe, nullptr);
        portSelection = 1;
        profilePath.clear();
        ASSERT_EQ(OpenPorts(), 1);
        window_ = CreateWindow("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    }
    void TearDown() override {
        if (songHeader && loadShared(songHeader->timerId)) {
            timeKillEvent(loadShared(songHeader->timerId));
            storeShared(songHeader->timerId, 0);
        }
        ClosePorts();
        platform::SetMidiSendObserver(nullptr, nullptr);
        if (songHeader) {
            songHeader->eventList = nullptr;
            songHeader->trackTable = nullptr;
            songHeader->usPerTick = 0;
        }
        DestroyWindow(window_);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    SongHeader& load(std::vector<SeqEvent> events, std::int16_t tempoEvents) {
        events_ = std::move(events);
        tracks_.assign(1, TrackRecord{});
        tracks_[0].channel = 1;
        tracks_[0].channelChanges = 1;
        tracks_[0].ports[0] = midiPorts.handles[0];
        tracks_[0].portCount = 1;
        bindSongHeader();
        SongHeader& h = *songHeader;
        h.hwndMain = window_;
        h.eventList = events_.data();
        h.lastEventIndex = static_cast<std::uint32_t>(events_.size() - 1);
        h.trackTable = tracks_.data();
        h.trackCount = 1;
        h.division = 96;
        h.usPerTick = 0;
        ResetPlayState(&h);
        h.tempoEventCount = tempoEvents;
        setTmp(&h, 120, 0);
        return h;
    }

    // Starts the timer and waits until the callback is held.
    void playUntilHeld(SongHeader& h) {
        timeBeginPeriod(1);
        storeShared(h.timerId,
                    timeSetEvent(1, 1, midiOutCB, reinterpret_cast<DWORD_PTR>(&h), TIME_PERIODIC));
        ASSERT_NE(h.timerId, 0u);
        auto until = Clock::now() + std::chrono::seconds(5);
        while (!holding.load() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(holding.load());
    }

    int postedCommands(WORD id) {
        int n = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            n += msg.message == WM_COMMAND && LOWORD(msg.wParam) == id;
        return n;
    }

    HWND window_ = nullptr;
    std::vector<SeqEvent> events_;
    std::vector<TrackRecord> tracks_;
};

} // namespace

// The user's tempo change waits in its kill while the callback meets a
// song tempo event: the clock must follow the user's tempo afterwards, as
// the tick factor does.
TEST_F(TempoRace, UserTempoWinsOverATempoEventMetDuringItsKill) {
    std::vector<SeqEvent> events = {
        {0, 0x90, 60, 1, 0}, {48, 0x90, kHoldNote, 1, 0}, {48, 0xFF, 200 & 0xFF, 200 >> 8, 0}};
    for (std::uint32_t t = 96; t < 96 * 40; t += 96)
        events.push_back({t, 0x90, 61, 1, 0});
    SongHeader& h = load(events, 1);
    storeShared(h.sendClock, 1);
    playUntilHeld(h);
    if (HasFatalFailure()) return;
    setTmp(&h, 30, 0); // 96 x 20833 us per quarter: a clock every 83.332 ms
    ASSERT_TRUE(released.load());
    EXPECT_EQ(h.usPerTick, 2000000u / 96);
    countClock = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    countClock = false;
    const std::size_t n = std::min(clockCount.load(), clockElapsed.size());
    ASSERT_GE(n, 3u);
    const double clockMs = h.usPerTick * 96 / 24000.0;
    for (std::size_t i = 0; i < n; ++i) {
        // In the millisecond of its instant, read just after the callback's
        // own reading: at most 1 ms later.
        const double e = clockElapsed[i].load();
        const double off = e - std::round(e / clockMs) * clockMs;
        EXPECT_GT(off, -1.0) << "clock byte at " << e << " ms";
        EXPECT_LE(off, 1.0) << "clock byte at " << e << " ms";
    }
}

// With loopList the callback asks for the next song and kills its timer;
// a tempo change from the window whose kill came first must not bring the
// timer back.
TEST_F(TempoRace, WindowsKillBeforeTheEnginesOwnAtTheSongsEndKeepsTheTimerDead) {
    SongHeader& h = load({{0, 0x90, 60, 1, 0}, {48, 0x90, kHoldNote, 1, 0}}, 0);
    storeShared(h.loopList, 1);
    playUntilHeld(h);
    if (HasFatalFailure()) return;
    const UINT timer = h.timerId;
    const int periods = platform::TimerPeriodsBegun();
    setTmp(&h, 90, 0);
    ASSERT_TRUE(released.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(platform::ActiveTimerCount(), 0);
    EXPECT_EQ(h.timerId, timer); // as the engine's own kill leaves it
    EXPECT_EQ(platform::TimerPeriodsBegun(), periods);
    EXPECT_EQ(postedCommands(CMD_NEXT), 1);
    timeEndPeriod(1);
    storeShared(h.timerId, 0);
}
