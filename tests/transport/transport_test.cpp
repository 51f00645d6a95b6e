// Start, Stop, Resume, the real-time transport messages, panic, ports and
// the patch reset, on test devices and the virtual clock.
#include "platform/kernel/profile.h"
#include "platform/user/message_box.h"
#include "support/files.h"
#include "support/playback.h"
#include "support/presenters.h"
#include "transport/panic.h"
#include "transport/ports.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using testrig::Rig;
using testrig::Sent;
using testrig::TrackSetup;
using testsupport::note;

namespace {

class Transport : public ::testing::Test {
  protected:
    void SetUp() override {
        profilePath.clear();
        sendTransportOption = 0;
        loopSongOption = 0;
        loopListOption = 0;
        timerPeriodSetting = 0;
        timerResolutionSetting = 0;
    }
    void TearDown() override {
        testrig::resetPortTable();
        sendTransportOption = 0;
    }

    // Opens devices by the selection mask and loads `events` with the
    // transport's own preparation of the play state.
    void loadWithPorts(Rig& rig, DWORD mask, std::vector<SeqEvent> events,
                       std::vector<TrackSetup> tracks) {
        portSelection = mask;
        ASSERT_EQ(OpenPorts(), 1);
        mainWindow = rig.window();
        rig.load(std::move(events), std::move(tracks));
        ResetPlayState(&rig.song());
        rig.clearSent();
    }

    static std::vector<std::uint8_t> statuses(const std::vector<Sent>& sent) {
        std::vector<std::uint8_t> out;
        for (const Sent& s : sent)
            out.push_back(s.status());
        return out;
    }
};

std::vector<SeqEvent> threeNotes() {
    return {note(0, 0x90, 60, 100), note(96, 0x90, 62, 100), note(192, 0x90, 64, 100)};
}

} // namespace

TEST_F(Transport, ResetPlayStateGivesEveryTrackTheSelectedDevicesInOrder) {
    Rig rig(3, {}, false);
    loadWithPorts(rig, 5, threeNotes(), {{}, {}});
    for (const TrackRecord& t : rig.tracks) {
        EXPECT_EQ(t.portCount, 2);
        EXPECT_EQ(t.ports[0], midiPorts.handles[0]);
        EXPECT_EQ(t.ports[1], midiPorts.handles[2]);
        EXPECT_EQ(t.ports[2], nullptr);
    }
    EXPECT_NE(midiPorts.handles[0], nullptr);
    EXPECT_EQ(midiPorts.handles[1], nullptr);
    EXPECT_EQ(midiPorts.deviceCount, 3);
}

TEST_F(Transport, NoSelectionOpensNothingAndMutesEveryTrack) {
    Rig rig(2, {}, false);
    loadWithPorts(rig, 0, threeNotes(), {{}});
    EXPECT_EQ(rig.tracks[0].portCount, 0);
    EXPECT_EQ(midiPorts.handles[0], nullptr);
}

// A device that fails is named with the reason and counts as not selected;
// the others open, and the tracks get only those.
TEST_F(Transport, ADeviceThatFailsToOpenIsDeselectedAndTheOthersPlay) {
    Rig rig(3, {0, 2}, false);
    RecordingPresenter boxes;
    loadWithPorts(rig, 0, threeNotes(), {{}});
    portSelection = 7;
    EXPECT_EQ(OpenPorts(), 0);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, "opening Port 0: dev0\nthe device could not be started");
    EXPECT_EQ(boxes.boxes()[1].text, "opening Port 2: dev2\nthe device could not be started");
    EXPECT_EQ(boxes.boxes()[0].title, "ERROR");
    EXPECT_EQ(boxes.boxes()[0].flags, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
    EXPECT_EQ(midiPorts.enabled[0], 0);
    EXPECT_NE(midiPorts.handles[1], nullptr);
    EXPECT_EQ(midiPorts.enabled[2], 0);
    EXPECT_FALSE(PortInUse(0));
    EXPECT_TRUE(PortInUse(1));
    AssignPortsToTracks();
    EXPECT_EQ(rig.tracks[0].portCount, 1);
    EXPECT_EQ(rig.tracks[0].ports[0], midiPorts.handles[1]);
}

TEST_F(Transport, SavedSelectionWinsOverTheOneInMemory) {
    Rig rig(3, {}, false);
    testsupport::TempDir folder("quarn-transport");
    auto path = folder / "quarn.ini";
    WritePrivateProfileString("Config", "MidiOutPorts", "2", path.c_str());
    profilePath = path.string();
    portSelection = 1;
    EXPECT_EQ(OpenPorts(), 1);
    EXPECT_EQ(midiPorts.handles[0], nullptr);
    EXPECT_NE(midiPorts.handles[1], nullptr);
}

TEST_F(Transport, TimerSettingsAreReadOnceFromTheProfile) {
    Rig rig(1, {}, false);
    testsupport::TempDir folder("quarn-transport");
    auto path = folder / "quarn.ini";
    WritePrivateProfileString("Config", "TimerPeriod", "3", path.c_str());
    profilePath = path.string();
    loadWithPorts(rig, 1, threeNotes(), {{}});
    EXPECT_EQ(rig.song().timerPeriod, 3);
    EXPECT_EQ(rig.song().timerResolution, 1);
    WritePrivateProfileString("Config", "TimerPeriod", "5", path.c_str());
    ResetPlayState(&rig.song());
    EXPECT_EQ(rig.song().timerPeriod, 3); // kept in memory once read
}

// A hand-edited profile: each stored value, as both timer settings, and
// what the next song build plays with.
TEST_F(Transport, TimerSettingsFromTheProfileAreBroughtIntoOneToFifteen) {
    Rig rig(1, {}, false);
    testsupport::TempDir folder("quarn-transport");
    profilePath = (folder / "quarn.ini").string();
    loadWithPorts(rig, 1, threeNotes(), {{}});
    struct Case {
        const char* stored; // null: no key
        WORD used;
    };
    for (const Case& c :
         {Case{nullptr, 1}, Case{"0", 1}, Case{"1", 1}, Case{"7", 7}, Case{"15", 15},
          Case{"16", 15}, Case{"99", 15}, Case{"65536", 15}, Case{"-3", 1}, Case{"x", 1}}) {
        WritePrivateProfileString("Config", "TimerPeriod", c.stored, profilePath.c_str());
        WritePrivateProfileString("Config", "TimerResolution", c.stored, profilePath.c_str());
        timerPeriodSetting = timerResolutionSetting = 0;
        ResetPlayState(&rig.song());
        const char* name = c.stored ? c.stored : "(none)";
        EXPECT_EQ(rig.song().timerPeriod, c.used) << name;
        EXPECT_EQ(rig.song().timerResolution, c.used) << name;
    }
}

TEST_F(Transport, StartStopResumeSendTransportMessagesAroundTheTimer) {
    Rig rig(2, {}, false);
    loadWithPorts(rig, 3, threeNotes(), {{}});
    sendTransportOption = 1;

    StartPlayback();
    rig.run(1100); // the song ends; the engine waits for the window's Stop
    // Start before the first note, to both open ports.
    auto s = statuses(rig.sent());
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin(), s.begin() + 2),
              (std::vector<std::uint8_t>{0xFA, 0xFA}));
    EXPECT_EQ(s[2], 0x90);

    rig.clearSent();
    EXPECT_EQ(StopPlayback(), 1);
    auto sent = rig.sent();
    s = statuses(sent);
    ASSERT_EQ(s.size(), 2u + 64u); // Stop, then All Notes Off and Reset All Controllers
    EXPECT_EQ(s[0], 0xFC);
    EXPECT_EQ(s[1], 0xFC);
    EXPECT_EQ(sent[2].message, 0xB0u | 123u << 8);
    EXPECT_EQ(sent[3].message, 0xB0u | 123u << 8);
    EXPECT_EQ(sent[4].message, 0xB0u | 121u << 8);
    EXPECT_EQ(sent.back().message, 0xBFu | 121u << 8);
    EXPECT_EQ(sent[2].device, 0u);
    EXPECT_EQ(sent[3].device, 1u);

    rig.clearSent();
    ResumePlayback(); // the song had ended: from the first event, with Continue
    rig.run(5);
    sent = rig.sent();
    s = statuses(sent);
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0], 0xFB);
    EXPECT_EQ(s[1], 0xFB);
    EXPECT_EQ(sent[2].data1(), 60);
}

TEST_F(Transport, StopWhileStoppedChangesAndSendsNothing) {
    Rig rig(1, {}, false);
    loadWithPorts(rig, 1, threeNotes(), {{}});
    sendTransportOption = 1;
    EXPECT_EQ(StopPlayback(), 0);
    EXPECT_TRUE(rig.sent().empty());
}

TEST_F(Transport, ResumeAfterStopPlaysTheNextEntryAtOnceKeepingDistances) {
    Rig rig(1, {}, false);
    loadWithPorts(rig, 1, threeNotes(), {{}});
    StartPlayback();
    rig.run(300); // notes at 0 and 499 ms: only the first has played
    StopPlayback();
    rig.run(1000);
    rig.clearSent();
    const DWORD resumed = rig.now();
    ResumePlayback();
    rig.run(700);
    auto notes = rig.sentChannelMessages();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].data1(), 62);
    EXPECT_EQ(notes[0].ms, resumed + 1);
    // The origin is put at the resume, so the following note keeps its
    // distance from there.
    EXPECT_EQ(notes[1].ms, resumed + 192u * 5208u / 1000u - 96u * 5208u / 1000u);
}

TEST_F(Transport, StartWhilePlayingKeepsTheTimerAndToggleRestartsFromTheBeginning) {
    Rig rig(1, {}, false);
    loadWithPorts(rig, 1, threeNotes(), {{}});
    StartPlayback();
    rig.run(600);
    const UINT timer = rig.song().timerId;
    StartPlayback();
    EXPECT_EQ(rig.song().timerId, timer);
    EXPECT_EQ(rig.song().eventIndex, 2u);

    TogglePlayback(); // stops
    EXPECT_EQ(rig.song().timerId, 0u);
    rig.clearSent();
    TogglePlayback(); // starts from the first event
    rig.run(3);
    auto notes = rig.sentChannelMessages();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].data1(), 60);
}

TEST_F(Transport, RepeatedEndOfSongStopsOnce) {
    Rig rig(1, {}, false);
    loadWithPorts(rig, 1, {note(0, 0x90, 60, 1)}, {{}});
    StartPlayback();
    rig.run(5);
    ASSERT_GE(rig.postedWithId(CMD_STOP).size(), 3u);
    EXPECT_EQ(StopPlayback(), 1);
    EXPECT_EQ(StopPlayback(), 0);
}

TEST_F(Transport, StopAfterTheEngineKilledItsTimerClearsTheId) {
    Rig rig(1, {}, false);
    loopListOption = 1;
    loadWithPorts(rig, 1, {note(0, 0x90, 60, 1)}, {{}});
    StartPlayback();
    rig.run(5);
    ASSERT_EQ(rig.postedWithId(CMD_NEXT).size(), 1u);
    EXPECT_NE(rig.song().timerId, 0u);
    EXPECT_EQ(StopPlayback(), 1);
    EXPECT_EQ(rig.song().timerId, 0u);
    rig.clearSent();
    ResumePlayback(); // the list plays on with the next load
    rig.run(3);
    EXPECT_EQ(rig.sentChannelMessages().size(), 1u);
}

TEST_F(Transport, NothingHappensWithoutAPlayableSong) {
    Rig rig(1, {}, false);
    loadWithPorts(rig, 1, threeNotes(), {{}});
    rig.song().eventList = nullptr;
    StartPlayback();
    ResumePlayback();
    rig.run(10);
    EXPECT_EQ(rig.song().timerId, 0u);
    EXPECT_TRUE(rig.sent().empty());
}

// Panic: All Notes Off, then Reset All Controllers, on each of the 16
// channels, to every selected device in turn.
struct PanicCase {
    const char* name;
    DWORD selection;
    std::vector<UINT> devices; // the selected ones, of three
};

class TransportPanic : public Transport, public ::testing::WithParamInterface<PanicCase> {};

TEST_P(TransportPanic, SendsBothControllersOnEveryChannelToEachSelectedDevice) {
    Rig rig(3, {}, false);
    portSelection = GetParam().selection;
    ASSERT_EQ(OpenPorts(), 1);
    rig.clearSent();
    AllNotesOff();
    std::vector<std::pair<UINT, DWORD>> expected;
    for (DWORD channel = 0; channel < 16; ++channel)
        for (DWORD controller : {123u, 121u})
            for (UINT device : GetParam().devices)
                expected.emplace_back(device, (0xB0 + channel) | controller << 8);
    std::vector<std::pair<UINT, DWORD>> sent;
    for (const Sent& s : rig.sent())
        sent.emplace_back(s.device, s.message);
    EXPECT_EQ(sent, expected);
}

INSTANTIATE_TEST_SUITE_P(Selections, TransportPanic,
                         ::testing::Values(PanicCase{"FirstAndThird", 5, {0, 2}},
                                           PanicCase{"Second", 2, {1}}, PanicCase{"None", 0, {}}),
                         [](const auto& test) { return std::string(test.param.name); });

// The patch reset sends the current patch of every melodic track after the
// first (not channel 10, not a track without a channel or a patch) to every
// selected device; nothing for a one-track song or a load that left no
// event list.
struct ResetPatchesCase {
    const char* name;
    DWORD selection;
    std::vector<TrackSetup> tracks;
    bool eventList;
    std::vector<std::pair<UINT, DWORD>> expected;
};

class TransportResetPatches : public Transport,
                              public ::testing::WithParamInterface<ResetPatchesCase> {};

TEST_P(TransportResetPatches, SendsTheLastMelodicPatchOrNothing) {
    const ResetPatchesCase& c = GetParam();
    Rig rig(2, {}, false);
    loadWithPorts(rig, c.selection, threeNotes(), c.tracks);
    // What a load that fails after the header ("No Events") leaves behind:
    // the new track table, no event list.
    if (!c.eventList) rig.song().eventList = nullptr;
    ResetLastPatches();
    std::vector<std::pair<UINT, DWORD>> sent;
    for (const Sent& s : rig.sent())
        sent.emplace_back(s.device, s.message);
    EXPECT_EQ(sent, c.expected);
}

const std::vector<TrackSetup> kBandTracks = {
    {.channel = 1, .patch = 5},    {.channel = 3, .patch = 24}, {.channel = 10, .patch = 0},
    {.channel = 4, .patch = 0xFF}, {.channel = 0, .patch = 9},  {.channel = 6, .patch = 40}};

INSTANTIATE_TEST_SUITE_P(
    Songs, TransportResetPatches,
    ::testing::Values(
        ResetPatchesCase{"MelodicTracksAfterTheFirst",
                         3,
                         kBandTracks,
                         true,
                         {{0, 0xC2u | 24u << 8},
                          {1, 0xC2u | 24u << 8},
                          {0, 0xC5u | 40u << 8},
                          {1, 0xC5u | 40u << 8}}},
        ResetPatchesCase{"OneTrackSong", 1, {{.channel = 2, .patch = 7}}, true, {}},
        ResetPatchesCase{
            "AfterAFailedLoad", 1, {{.channel = 1}, {.channel = 3, .patch = 24}}, false, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Transport, TrackNotesOffGoesToTheTrackChannelOnly) {
    Rig rig(1, {}, false);
    loadWithPorts(rig, 1, threeNotes(), {{.channel = 0}, {.channel = 6}});
    TrackNotesOff(0, midiPorts.handles[0]);
    TrackNotesOff(1, midiPorts.handles[0]);
    const auto sent = rig.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, 0xB5u | 123u << 8);
}

// 500 ticks per quarter at 120 BPM: one millisecond per tick.
class TransportMsTicks : public Transport {
  protected:
    void load(Rig& rig, std::vector<SeqEvent> events) {
        portSelection = 1;
        ASSERT_EQ(OpenPorts(), 1);
        mainWindow = rig.window();
        rig.load(std::move(events), {{}}, 500, 120);
        ResetPlayState(&rig.song());
        rig.clearSent();
    }
};

TEST_F(TransportMsTicks, ResumeWhoseTimeOriginComesOutAsZeroPlaysAtOnce) {
    Rig rig(1, {}, false);
    // The entry resumed at is due exactly timeGetTime() ms after tick 0, so
    // the computed startTime is 0, the mark for "latch on the next call".
    const DWORD resumeAt = rig.now() + 5;
    load(rig, {note(0, 0x90, 60, 1), note(resumeAt, 0x90, 61, 1), note(resumeAt + 3, 0x90, 62, 1)});
    rig.run(resumeAt - rig.now());
    ASSERT_EQ(rig.now(), resumeAt);
    storeShared(rig.song().eventIndex, 1);
    ResumePlayback();
    EXPECT_NE(rig.song().startTime, 0u);
    rig.run(10);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data1(), 61);
    EXPECT_EQ(sent[0].ms, resumeAt + 1); // the first call, one period on
    // Due 3 ms after the resumed entry; the song stands one millisecond
    // further on, in place of the 0 that cannot be stored.
    EXPECT_EQ(sent[1].ms, resumeAt + 3 - 1);
}

TEST_F(TransportMsTicks, TempoChangeWhoseTimeOriginComesOutAsZeroPlaysAtOnce) {
    Rig rig(1, {}, false);
    // At 60 BPM a tick lasts 2 ms: the waiting entry's origin is 2 x its tick.
    DWORD changeAt = rig.now() + 10;
    changeAt += changeAt % 2;
    const DWORD tick = changeAt / 2;
    load(rig, {note(0, 0x90, 60, 1), note(tick, 0x90, 61, 1), note(tick + 4, 0x90, 62, 1)});
    StartPlayback();
    rig.run(changeAt - rig.now());
    ASSERT_EQ(rig.now(), changeAt);
    ASSERT_EQ(rig.song().eventIndex, 1u);
    setTmp(&rig.song(), 60, 0);
    EXPECT_NE(rig.song().startTime, 0u);
    rig.run(20);
    auto sent = rig.sentChannelMessages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].ms, changeAt + 1);
    EXPECT_EQ(sent[2].ms, changeAt + 8 - 1); // 4 ticks of 2 ms, the origin 1 ms on
}

TEST_F(Transport, FailedTimerInATempoChangeStillLetsStopSilenceAndEndThePeriod) {
    Rig rig(1, {}, false);
    loadWithPorts(rig, 1, threeNotes(), {{}});
    const int periodsBefore = platform::TimerPeriodsBegun();
    StartPlayback();
    rig.run(50);
    ASSERT_EQ(rig.sentChannelMessages().size(), 1u); // a note sounds
    // No timer of 0 ms can be created: the tempo change loses its timer.
    rig.song().timerPeriod = 0;
    setTmp(&rig.song(), 90, 0);
    EXPECT_EQ(platform::ActiveTimerCount(), 0);
    EXPECT_NE(rig.song().timerId, 0u);
    rig.run(2000);
    EXPECT_EQ(rig.sentChannelMessages().size(), 1u); // playback ended there
    rig.clearSent();
    EXPECT_EQ(StopPlayback(), 1);
    EXPECT_EQ(rig.song().timerId, 0u);
    EXPECT_EQ(rig.sentChannelMessages().size(), 32u); // All Notes Off, controllers reset
    EXPECT_EQ(platform::TimerPeriodsBegun(), periodsBefore);
}
