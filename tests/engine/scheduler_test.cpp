// The timer callback on the virtual clock: due times, overrides at send,
// muting, tempo events, clock instants and the song's end.
#include "support/playback.h"

#include <gtest/gtest.h>

using testrig::Rig;
using testrig::TrackSetup;
using testsupport::note;
using testsupport::tempoEvent;

namespace {

// Virtual time of the first callback: it latches tick 0.
DWORD startOf(Rig& rig) {
    return rig.song().startTime;
}

} // namespace

TEST(Scheduler, EventsAreSentAtTheirDueTimeAfterTickZero) {
    Rig rig;
    // division 96 at 120 BPM: 5208 us per tick; tick 192 is due at 999 ms.
    rig.load({note(0, 0x90, 60, 100), note(192, 0x80, 60, 0), note(193, 0x90, 62, 90)}, {{}});
    EXPECT_EQ(rig.song().usPerTick, 5208u);
    const DWORD created = rig.now();
    rig.startTimer();
    rig.run(1100);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(startOf(rig), created + 1); // first call one period after creation
    EXPECT_EQ(sent[0].ms - startOf(rig), 0u);
    EXPECT_EQ(sent[1].ms - startOf(rig), 999u);
    EXPECT_EQ(sent[2].ms - startOf(rig), 1005u); // 193 * 5208 / 1000
    EXPECT_EQ(sent[1].message, 0x80u | 60u << 8);
}

TEST(Scheduler, SeveralDueEntriesGoOutInListOrderInOneCall) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1), note(0, 0x91, 61, 2, 1), note(0, 0x92, 62, 3, 1)}, {{}, {}});
    rig.startTimer();
    rig.run(5);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].ms, startOf(rig));
        EXPECT_EQ(sent[i].data1(), 60 + i);
    }
}

struct OverrideCase {
    const char* name;
    TrackSetup track;
    SeqEvent event;
    DWORD expectedMessage;
};

class SchedulerOverrides : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(SchedulerOverrides, AppliedAtSendAndReported) {
    const OverrideCase& c = GetParam();
    Rig rig;
    rig.load({c.event}, {c.track});
    rig.startTimer();
    rig.run(3);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, c.expectedMessage);
    auto reports = rig.postedWithId(NOTIFY_EVENT_SENT);
    ASSERT_EQ(reports.size(), 1u);
    // High word: type * 256 + data1; low word: track * 256 + data2, as sent.
    DWORD type = c.expectedMessage & 0xF0;
    DWORD d1 = (c.expectedMessage >> 8) & 0xFF, d2 = (c.expectedMessage >> 16) & 0xFF;
    EXPECT_EQ(static_cast<DWORD>(reports[0].value), ((type << 8 | d1) << 16) | d2);
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerOverrides,
                         ::testing::Values(OverrideCase{"FileChannel",
                                                        {.channel = 3, .channelChanges = 2},
                                                        note(0, 0x90, 60, 100),
                                                        0x90u | 60u << 8 | 100u << 16},
                                           OverrideCase{"ChannelOverride",
                                                        {.channel = 3, .channelChanges = 0},
                                                        note(0, 0x90, 60, 100),
                                                        0x92u | 60u << 8 | 100u << 16},
                                           OverrideCase{"PatchOverride",
                                                        {.patch = 24, .patchChanges = -1},
                                                        note(0, 0xC0, 5, 0),
                                                        0xC0u | 24u << 8},
                                           OverrideCase{"PatchNotOverridden",
                                                        {.patch = 24, .patchChanges = 1},
                                                        note(0, 0xC0, 5, 0),
                                                        0xC0u | 5u << 8},
                                           OverrideCase{"VolumeOverride",
                                                        {.volume = 40, .volumeChanges = -2},
                                                        note(0, 0xB0, 7, 100),
                                                        0xB0u | 7u << 8 | 40u << 16},
                                           OverrideCase{"PanOverride",
                                                        {.pan = 10, .panChanges = -1},
                                                        note(0, 0xB0, 10, 64),
                                                        0xB0u | 10u << 8 | 10u << 16},
                                           OverrideCase{"OtherControllerUntouched",
                                                        {.volume = 40, .volumeChanges = -1},
                                                        note(0, 0xB0, 11, 100),
                                                        0xB0u | 11u << 8 | 100u << 16}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Scheduler, MutedTrackReportsActivityButSendsNothing) {
    Rig rig;
    TrackSetup muted;
    muted.devices = {};
    TrackSetup both;
    both.devices = {0, 1};
    rig.load({note(0, 0x90, 60, 100, 0), note(0, 0x90, 62, 100, 1)}, {muted, both});
    rig.startTimer();
    rig.run(3);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 2u); // track 1 to devices 0 and 1, in order
    EXPECT_EQ(sent[0].device, 0u);
    EXPECT_EQ(sent[1].device, 1u);
    EXPECT_EQ(sent[0].data1(), 62);
    EXPECT_EQ(rig.postedWithId(NOTIFY_EVENT_SENT).size(), 2u);
}

TEST(Scheduler, ObeyedTempoEventEndsTheCallAndKeepsTickDistances) {
    Rig rig;
    // division 480 at 120 BPM: 1041 us per tick. At tick 1920 the tempo
    // becomes 150 BPM (833 us per tick); the note at the same tick follows
    // on the next call, the one 480 ticks later at the new speed.
    rig.load({note(0, 0x90, 60, 1), tempoEvent(1920, 150), note(1920, 0x90, 61, 1),
              note(2400, 0x90, 62, 1)},
             {{}}, 480, 120, 1);
    EXPECT_EQ(rig.song().usPerTick, 1041u);
    rig.startTimer();
    rig.run(2600);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 3u);
    const DWORD tickZero = sent[0].ms; // the tempo event moves startTime later
    const DWORD change = tickZero + 1920u * 1041u / 1000u;
    auto tempo = rig.postedWithId(NOTIFY_TEMPO);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].value, 150);
    EXPECT_EQ(rig.song().usPerTick, 833u);
    EXPECT_EQ(sent[1].ms, change + 1); // next call of the new timer
    // The new origin puts tick 1920 at the change; tick 2400 follows at the
    // new factor.
    EXPECT_EQ(sent[2].ms, change - 1920u * 833u / 1000u + 2400u * 833u / 1000u);
}

TEST(Scheduler, TempoEventsAreSteppedOverWhileTheUserTempoRules) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1), tempoEvent(96, 60), note(96, 0x90, 61, 1)}, {{}}, 96, 120, -1);
    rig.startTimer();
    rig.run(600);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].ms - startOf(rig), 96u * 5208u / 1000u);
    EXPECT_TRUE(rig.postedWithId(NOTIFY_TEMPO).empty());
    EXPECT_EQ(rig.song().usPerTick, 5208u);
}

TEST(Scheduler, WithoutLoopOptionsStopAndPositionArePostedOnEveryCallAfterTheEnd) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1)}, {{}}); // a single event: lastEventIndex 0
    rig.startTimer();
    rig.run(4); // calls at +1 .. +4
    auto stops = rig.postedWithId(CMD_STOP);
    EXPECT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0].ms, startOf(rig)); // the end is handled in the same call
    EXPECT_EQ(rig.postedWithId(NOTIFY_POSITION).size(), 4u);
    EXPECT_EQ(rig.sentChannelMessages().size(), 1u);
}

TEST(Scheduler, LoopListAsksForTheNextSongOnceAndKillsItsTimer) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1), note(10, 0x80, 60, 0)}, {{}});
    rig.song().loopList = 1;
    rig.startTimer();
    const UINT id = rig.song().timerId;
    rig.run(200);
    EXPECT_EQ(rig.postedWithId(CMD_NEXT).size(), 1u);
    EXPECT_EQ(rig.postedWithId(CMD_NEXT)[0].value, 0);
    EXPECT_TRUE(rig.postedWithId(CMD_STOP).empty());
    EXPECT_EQ(rig.song().timerId, id); // left for the window's Stop
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

TEST(Scheduler, LoopSongRestartsOnePeriodAfterTheLastEvent) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1), note(96, 0x80, 60, 0)}, {{}});
    rig.song().loopSong = 1;
    rig.startTimer();
    rig.run(1200);
    auto sent = rig.sentChannelMessages();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[1].ms - sent[0].ms, 499u);
    EXPECT_EQ(sent[2].ms, sent[1].ms + 1); // next call takes its own time as tick 0
    EXPECT_EQ(sent[2].message, sent[0].message);
    EXPECT_EQ(sent[3].ms - sent[2].ms, 499u);
    EXPECT_TRUE(rig.postedWithId(CMD_STOP).empty());
    EXPECT_TRUE(rig.postedWithId(NOTIFY_POSITION).size() < 20u);
}

// The millisecond after tick 0 that holds clock instant n, for a quarter
// note of `quarterUs` as played (division x usPerTick).
DWORD clockMs(std::uint64_t n, std::uint64_t quarterUs) {
    return static_cast<DWORD>(n * quarterUs / 24 / 1000);
}

TEST(Scheduler, PositionIsReportedOnEverySeventhClockInstant) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1), note(96 * 40, 0x80, 60, 0)}, {{}});
    rig.startTimer();
    rig.run(1000);
    auto positions = rig.postedWithId(NOTIFY_POSITION);
    ASSERT_GE(positions.size(), 3u);
    // 120 BPM at division 96: 96 x 5208 us per quarter, a clock every
    // 20.832 ms; the reports stand on every 7th of those instants.
    const std::uint64_t quarterUs = 96 * 5208;
    const DWORD first = positions[0].ms - startOf(rig);
    const std::uint64_t n0 = (std::uint64_t{first} * 24000 + quarterUs - 1) / quarterUs;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        DWORD elapsed = positions[i].ms - startOf(rig);
        EXPECT_EQ(elapsed, clockMs(n0 + 7 * i, quarterUs)) << i;
        EXPECT_EQ(static_cast<DWORD>(positions[i].value), elapsed * 1000 / 5208);
    }
}

TEST(Scheduler, ClockRunsAtTheSongsRateOnEveryOpenPort) {
    struct Case {
        int bpm;
        WORD division;
        UINT period;
    };
    for (Case c : {Case{120, 96, 1}, Case{130, 480, 1}, Case{87, 384, 2}}) {
        SCOPED_TRACE(c.bpm);
        Rig rig;
        rig.load({note(0, 0x90, 60, 1), note(c.division * 200u, 0x80, 60, 0)}, {{}}, c.division,
                 c.bpm);
        rig.song().sendClock = 1;
        midiPorts.deviceCount = 2;
        midiPorts.handles[0] = rig.handle(0);
        midiPorts.handles[1] = rig.handle(1);
        rig.startTimer(c.period);
        rig.run(60000);
        midiPorts = PortTable{};
        const std::uint64_t quarterUs = std::uint64_t{rig.song().usPerTick} * c.division;
        auto clocks = rig.sentWithStatus(0xF8);
        // A minute of song: every instant once on each port, in the
        // millisecond that holds it (or the next call's, every 2 ms).
        const DWORD ran = rig.now() - startOf(rig);
        std::uint64_t expected = 0;
        while (clockMs(expected, quarterUs) + c.period <= ran)
            ++expected;
        ASSERT_GE(clocks.size(), 2 * expected);
        ASSERT_LE(clocks.size(), 2 * (expected + 1));
        for (std::size_t i = 0; i < 2 * expected; ++i) {
            const DWORD due = clockMs(i / 2, quarterUs);
            const DWORD at = clocks[i].ms - startOf(rig);
            ASSERT_GE(at, due) << i;
            ASSERT_LT(at, due + c.period) << i;
            EXPECT_EQ(clocks[i].device, i % 2);
        }
    }
}

TEST(Scheduler, ClockFollowsATempoEventWithoutAJump) {
    Rig rig;
    // 120 BPM for one beat, then 60: 24 clocks to the beat throughout, the
    // 24th instant on the tempo event, the later ones where the new tempo
    // puts their ticks (on the time origin the tempo event moved).
    rig.load({note(0, 0x90, 60, 1), tempoEvent(96, 60), note(768, 0x80, 60, 0)}, {{}}, 96, 120, 1);
    rig.song().sendClock = 1;
    midiPorts.deviceCount = 1;
    midiPorts.handles[0] = rig.handle(0);
    rig.startTimer();
    rig.run(100);
    const DWORD start = startOf(rig);
    rig.run(3000);
    midiPorts = PortTable{};
    auto clocks = rig.sentWithStatus(0xF8);
    ASSERT_GE(clocks.size(), 72u);
    const DWORD change = clocks[24].ms;
    EXPECT_EQ(change - start, 96u * 5208 / 1000);
    for (std::size_t n = 0; n < 24; ++n)
        EXPECT_EQ(clocks[n].ms - start, clockMs(n, 96 * 5208)) << n;
    for (std::size_t n = 24; n < 72; ++n)
        EXPECT_EQ(clocks[n].ms - startOf(rig), clockMs(n, 96 * 10416)) << n;
}

TEST(Scheduler, ClockCanBeSwitchedOffWhilePlaying) {
    Rig rig;
    rig.load({note(0, 0x90, 60, 1), note(96 * 20, 0x80, 60, 0)}, {{}});
    midiPorts.deviceCount = 1;
    midiPorts.handles[0] = rig.handle(0);
    rig.song().sendClock = 1;
    rig.startTimer();
    rig.run(100);
    storeShared(rig.song().sendClock, 0);
    std::size_t before = rig.sentWithStatus(0xF8).size();
    rig.run(100);
    midiPorts = PortTable{};
    EXPECT_EQ(before, 5u); // 0, 20.8, 41.7, 62.5, 83.3 ms
    EXPECT_EQ(rig.sentWithStatus(0xF8).size(), before);
}
