// The tempo change: the tick factor, the clock interval, the timer shift.
#include "support/playback.h"

#include <gtest/gtest.h>

using testrig::Rig;
using testsupport::note;

// Both numbers come from the quarter note's length in microseconds, 60000000 / BPM. Divided by the
// division and truncated it is the factor; divided by 1000 it is the returned milliseconds. 119
// BPM gives 504201 us, so 5252 over 96 ticks, and 504.
TEST(TempoChange, FactorAndResultFromBpmAndDivision) {
    struct Case {
        WORD division;
        int bpm;
        std::uint32_t usPerTick;
        DWORD result;
    };
    for (Case c : {Case{96, 120, 5208, 500}, Case{480, 120, 1041, 500}, Case{480, 150, 833, 400},
                   Case{192, 60, 5208, 1000}, Case{96, 119, 5252, 504}}) {
        SCOPED_TRACE(c.bpm);
        SongHeader song{};
        song.division = c.division;
        EXPECT_EQ(setTmp(&song, static_cast<std::int16_t>(c.bpm), 0), c.result);
        EXPECT_EQ(song.usPerTick, c.usPerTick);
        EXPECT_EQ(song.timerId, 0u); // no timer is started by a tempo change
    }
}

TEST(TempoChange, SameFactorPostsNothingOtherFactorWhileStoppedOnlyNotifies) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1)}, {{}});
    setTmp(&rig.song(), 120, 0);
    rig.run(2);
    EXPECT_TRUE(rig.postedWithId(NOTIFY_TEMPO).empty());
    const DWORD start = rig.song().startTime;
    // 600000 us per quarter over 96 ticks is 6250, not the loaded 5208, so one notification goes
    // out. No timer runs, so startTime stays as it was.
    setTmp(&rig.song(), 100, 0);
    rig.run(2);
    ASSERT_EQ(rig.postedWithId(NOTIFY_TEMPO).size(), 1u);
    EXPECT_EQ(rig.postedWithId(NOTIFY_TEMPO)[0].value, 100);
    EXPECT_EQ(rig.song().usPerTick, 6250u);
    EXPECT_EQ(rig.song().startTime, start);
    EXPECT_EQ(rig.song().timerId, 0u);
}

TEST(TempoChange, ZeroOrNegativeTempoIsIgnored) {
    SongHeader song{};
    song.division = 96;
    setTmp(&song, 120, 0);
    EXPECT_EQ(setTmp(&song, 0, 0), 0u);
    EXPECT_EQ(setTmp(&song, -5, 0), 0u);
    EXPECT_EQ(song.usPerTick, 5208u);
}

// Truncated, 20000 / 30000 is 0, and with a factor of 0 every tick would fall at the same time.
TEST(TempoChange, TinyFactorIsRaisedToOne) {
    SongHeader song{};
    song.division = 30000;
    setTmp(&song, 3000, 0); // 20000 us per quarter over 30000 ticks
    EXPECT_EQ(song.usPerTick, 1u);
}

TEST(TempoChange, ClockIntervalFollowsTheTempoEvenWhenTheFactorStays) {
    // 96 ticks at 120 BPM and 192 ticks at 60 BPM share the factor 5208, but
    // the second song's clock must run at 60 BPM: 41 ms per clock.
    Rig rig;
    rig.load({note(0, 0x90, 60, 1), note(96 * 10, 0x80, 60, 0)}, {{}}, 96, 120);
    // 1000000 / 192 truncates to the 5208 already loaded, so setTmp sees a new tempo behind an
    // unchanged factor.
    rig.song().division = 192;
    setTmp(&rig.song(), 60, 0);
    midiPorts.deviceCount = 1;
    midiPorts.handles[0] = rig.handle(0);
    rig.song().sendClock = 1;
    rig.startTimer();
    rig.run(130);
    // Emptied before the assertions: a failed ASSERT leaves the test at once, and the table
    // outlives it.
    midiPorts = PortTable{};
    auto clocks = rig.sentWithStatus(0xF8);
    ASSERT_EQ(clocks.size(), 4u); // 0, 41, 82, 123
    EXPECT_EQ(clocks[1].ms - clocks[0].ms, 41u);
}

TEST(TempoChange, UserTempoDuringPlaybackMakesTheNextEventDueAtOnce) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1), note(960, 0x90, 61, 1), note(1056, 0x90, 62, 1)}, {{}});
    rig.startTimer();
    rig.run(100);
    const UINT oldTimer = rig.song().timerId;
    setTmp(&rig.song(), 240, 0); // 2604 us per tick
    EXPECT_NE(rig.song().timerId, oldTimer);
    EXPECT_EQ(timeKillEvent(oldTimer), TIMERR_NOCANDO);
    const DWORD changed = rig.now();
    rig.run(600);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 3u);
    // Tick 960 would fall 2499 ms after the start even at the new factor, so only a shifted start
    // time brings it out here. The note 96 ticks later keeps its distance: 249 ms.
    EXPECT_EQ(sent[1].ms, changed + 1);
    EXPECT_EQ(sent[2].ms - sent[1].ms, 96u * 2604u / 1000u);
}

TEST(TempoChange, TimerKilledAtTheSongsEndIsNotBroughtBack) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1)}, {{}});
    rig.song().loopList = 1;
    rig.startTimer();
    rig.run(5);
    ASSERT_EQ(rig.postedWithId(CMD_NEXT).size(), 1u);
    // 90 BPM changes the factor, so this call would restart a timer that was still running.
    setTmp(&rig.song(), 90, 0);
    rig.run(50);
    EXPECT_EQ(rig.postedWithId(CMD_NEXT).size(), 1u); // no second request
}
