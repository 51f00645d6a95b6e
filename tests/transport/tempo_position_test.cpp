// Tempo and bar/beat displays, the user's tempo, seeking and scroll steps.
#include "support/playback.h"
#include "transport/chase.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testrig::Rig;
using testsupport::note;

namespace {

// The tests load small songs into a rig, move its clock with run(), and compare label texts,
// scrollbar positions, the song's event index and the MIDI messages sent. ResetBarBeat follows a
// load where a test needs the song's length in beats and the range of the position scrollbar.
// Seeks and tempo changes come either from direct calls or from scroll messages built by
// fromScrollbar. Displays supplies the controls behind the global handles, and SeekWhilePlaying
// adds a selected port so that the messages of a stop are recorded too. Ticks are 96 to a beat,
// with four beats to a bar.
std::string textOf(HWND control) {
    char buffer[128] = {};
    GetWindowText(control, buffer, sizeof buffer);
    return buffer;
}

class Displays : public ::testing::Test {
  protected:
    // The four controls are children of the rig's window and are reached by the transport code
    // through global handles.
    void SetUp() override {
        rig = std::make_unique<Rig>(1);
        HWND w = rig->window();
        mainWindow = w;
        tempoText = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 0, 0, w, 1, nullptr);
        positionText = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 0, 0, w, 2, nullptr);
        tempoScroll = CreateWindow("SCROLLBAR", "", WS_CHILD, 0, 0, 0, 0, w, 3, nullptr);
        positionScroll = CreateWindow("SCROLLBAR", "", WS_CHILD, 0, 0, 0, 0, w, 4, nullptr);
        // Only the tempo scrollbar gets a range here. The position scrollbar has none until
        // ResetBarBeat, which the ScrollStep test relies on for its case without a song.
        SetScrollRange(tempoScroll, SB_CTL, 10, 360, FALSE);
        // These are globals, so a beat shown or sought in one test would otherwise still be
        // remembered in the next.
        lastShownBeat = 0;
        lastSeekBeat = 0;
        positionDragging = 0;
    }
    // Playback stops first, while the controls and the rig it may still use exist; the rig goes
    // last because its window is the parent of the controls.
    void TearDown() override {
        StopPlayback();
        // The loop runs over addresses of the globals, so that the handles themselves become null
        // and not copies of them.
        for (HWND* c : {&tempoText, &positionText, &tempoScroll, &positionScroll}) {
            DestroyWindow(*c);
            *c = nullptr;
        }
        mainWindow = nullptr;
        rig.reset();
    }
    std::unique_ptr<Rig> rig;
};

// Packs a scroll message's parameter the 16-bit way: the thumb position in the low word and the
// low 16 bits of the scrollbar's handle in the high word. A thumb position must therefore fit in
// 16 bits.
LPARAM fromScrollbar(HWND scrollbar, int thumb = 0) {
    return MAKELPARAM(static_cast<WORD>(thumb),
                      static_cast<WORD>(reinterpret_cast<std::uintptr_t>(scrollbar)));
}

} // namespace

TEST_F(Displays, PositionLabelAndScrollbarFollowTheBeat) {
    // The last event at tick 1920 makes 1920 / 96 + 1 = 21 beats, which is also the upper end of
    // the scrollbar.
    rig->load({note(0, 0x90, 60, 1), note(96 * 20, 0x80, 60, 0)}, {{}});
    ResetBarBeat();
    EXPECT_EQ(textOf(positionText), "Bar: 1:1 Beat: 1");
    EXPECT_EQ(rig->song().songBeats, 21);
    int low = 0, high = 0;
    GetScrollRange(positionScroll, SB_CTL, &low, &high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 21);

    struct Case {
        DWORD ticks;
        const char* label;
        int scroll;
    };
    // A beat shows one tick early: 383 gives (383 + 1) / 96 + 1 = 5, while 382 still gives 4. Beat
    // 5 is bar (5 - 1) / 4 + 1 = 2, beat (5 - 1) % 4 + 1 = 1 of it.
    for (Case c : {Case{383, "Bar: 2:1 Beat: 5", 5}, Case{382, "Bar: 1:4 Beat: 4", 4},
                   Case{95, "Bar: 1:2 Beat: 2", 2}, Case{767, "Bar: 3:1 Beat: 9", 9}}) {
        ShowPosition(c.ticks);
        EXPECT_EQ(textOf(positionText), c.label);
        EXPECT_EQ(GetScrollPos(positionScroll, SB_CTL), c.scroll);
    }
    // ShowBeat takes the beat number itself, counted from 1, with no tick conversion: 8 is bar 7 /
    // 4 + 1 = 2, beat 7 % 4 + 1 = 4.
    for (auto [beat, label] :
         {std::pair{4, "Bar: 1:4 Beat: 4"}, std::pair{5, "Bar: 2:1 Beat: 5"},
          std::pair{8, "Bar: 2:4 Beat: 8"}, std::pair{1, "Bar: 1:1 Beat: 1"}}) {
        ShowBeat(beat);
        EXPECT_EQ(textOf(positionText), label);
    }
}

TEST_F(Displays, EmptySongHasOneBeat) {
    rig->load({note(0, 0x90, 60, 1)}, {{}});
    ResetBarBeat();
    // Tick 0 lies in beat 1, so a loaded song has at least one beat; 0 is left for the state
    // without a song.
    EXPECT_EQ(rig->song().songBeats, 1);
}

TEST_F(Displays, TempoLabelShowsTheNumberOfTempoChangesUntilTheUserSetsATempo) {
    rig->load({note(0, 0x90, 60, 1)}, {{}}, 96, 120, 1);
    ShowTempo(120);
    EXPECT_EQ(textOf(tempoText), "Tempo: 120");
    // A count of 1 adds nothing to the label; a higher one follows in brackets.
    rig->song().tempoEventCount = 3;
    ShowTempo(120);
    EXPECT_EQ(textOf(tempoText), "Tempo: 120 (3)");
    EXPECT_EQ(GetScrollPos(tempoScroll, SB_CTL), 120);
    SetTempoFromUser(100);
    rig->run(2);
    // The user's tempo turns the sign of the count and keeps its size. The negative count also
    // removes the brackets from the label.
    EXPECT_EQ(rig->song().tempoEventCount, -3);
    ShowTempo(100);
    EXPECT_EQ(textOf(tempoText), "Tempo: 100");
    // 60000000 / 100 / 96 = 6250 microseconds for each tick.
    EXPECT_EQ(rig->song().usPerTick, 6250u);
    ASSERT_EQ(rig->postedWithId(NOTIFY_TEMPO).size(), 1u);
}

TEST_F(Displays, ScrollStepMovesClampsAndIgnoresOtherScrollbars) {
    struct Case {
        int from;
        UINT code;
        int thumb;
        int expected;
    };
    for (Case c : {Case{360, SB_PAGEDOWN, 0, 360}, Case{20, SB_PAGEUP, 0, 10},
                   Case{100, SB_PAGEDOWN, 0, 124}, Case{100, SB_LINEUP, 0, 99},
                   Case{100, SB_LINEDOWN, 0, 101}, Case{100, SB_THUMBPOSITION, 250, 250},
                   Case{100, SB_THUMBTRACK, 250, 100}, Case{100, SB_ENDSCROLL, 0, 100}}) {
        SCOPED_TRACE(c.code);
        // ScrollStep starts from the position the scrollbar holds, so each case sets its own.
        SetScrollPos(tempoScroll, SB_CTL, c.from, FALSE);
        EXPECT_EQ(ScrollStep(tempoScroll, c.code, fromScrollbar(tempoScroll, c.thumb), 10, 360),
                  c.expected);
        EXPECT_EQ(GetScrollPos(tempoScroll, SB_CTL), c.expected);
    }
    // A message of another scrollbar gives 0, which lies outside 10 to 360 and so cannot be taken
    // for a tempo.
    EXPECT_EQ(ScrollStep(tempoScroll, SB_LINEUP, fromScrollbar(positionScroll), 10, 360), 0);
    // A scrollbar without range (no song) gives no position.
    EXPECT_EQ(ScrollStep(positionScroll, SB_LINEDOWN, fromScrollbar(positionScroll), 1, 0), 0);
}

TEST_F(Displays, SeekWhileStoppedOnlyMovesTheIndexAndRepeatsSeekAgain) {
    rig->load({note(0, 0x90, 60, 1), note(96, 0x90, 61, 1), note(192, 0x90, 62, 1),
               note(288, 0x90, 63, 1)},
              {{}});
    // Beat 3 starts at tick (3 - 1) * 96 = 192, the time of entry 2.
    SeekToBeat(3);
    EXPECT_EQ(rig->song().eventIndex, 2u);
    EXPECT_EQ(rig->song().timerId, 0u);
    // Moving the index back by hand shows whether the second seek does its work or is skipped as a
    // repeat.
    rig->song().eventIndex = 0;
    SeekToBeat(3); // the same beat as the last seek is sought again
    EXPECT_EQ(rig->song().eventIndex, 2u);
    SeekToBeat(50); // beyond every entry: the last one
    EXPECT_EQ(rig->song().eventIndex, 3u);
}

// The device of the rig as the selected port, so that Stop silences it.
class SeekWhilePlaying : public Displays {
  protected:
    void SetUp() override {
        Displays::SetUp();
        loopListOption = 0;
    }
    void load(std::vector<SeqEvent> events, std::int16_t tempoEvents = 0,
              std::vector<testrig::TrackSetup> tracks = {{}}) {
        rig->load(std::move(events), std::move(tracks), 96, 120, tempoEvents);
        // Without an enabled port and its handle in the table, the notes off of a stop would have
        // no device to go to.
        midiPorts.deviceCount = 1;
        midiPorts.enabled[0] = 1;
        midiPorts.handles[0] = rig->handle(0);
        // Must follow the load, since it works out length and scroll range from the song now
        // loaded.
        ResetBarBeat();
    }
    void TearDown() override {
        // The base class stops playback, which still needs the port table to silence the device,
        // so the table is cleared after it.
        Displays::TearDown();
        midiPorts = PortTable{};
    }
    // The note-ons sent from `from` on, as their key numbers.
    std::vector<int> keysFrom(DWORD from) const {
        std::vector<int> keys;
        for (const auto& s : rig->sentChannelMessages())
            if (s.ms >= from && (s.status() & 0xF0) == 0x90) keys.push_back(s.data1());
        return keys;
    }
};

TEST_F(SeekWhilePlaying, ToTheLastEntrySilencesPlaysItAndEndsTheSong) {
    // A note held over the whole song; the last entry stands 30 s on.
    load({note(0, 0x90, 60, 1), note(96, 0x90, 61, 1), note(96 * 60, 0x80, 60, 0)});
    StartPlayback();
    rig->run(600);
    // What was sent and posted before the seek is dropped, so everything found below comes from
    // the seek or later.
    rig->clearSent();
    rig->posted.clear();
    const DWORD seekAt = rig->now();
    SeekToBeat(61);
    rig->run(20);
    const auto sent = rig->sentChannelMessages();
    // Controller 123 is All Notes Off. It has to go out at the moment of the seek, because the
    // note on key 60 is still held.
    const auto allNotesOff = std::find_if(sent.begin(), sent.end(), [](const testrig::Sent& m) {
        return m.status() == 0xB0 && m.data1() == 123;
    });
    ASSERT_NE(allNotesOff, sent.end());
    EXPECT_EQ(allNotesOff->ms, seekAt);
    const auto last = std::find_if(sent.begin(), sent.end(),
                                   [](const testrig::Sent& m) { return m.status() == 0x80; });
    ASSERT_NE(last, sent.end());
    // The entry is 5760 ticks into the song, about 30 s at 120 BPM; arriving within 2 ms proves
    // the jump.
    EXPECT_LE(last->ms, seekAt + 2);
    EXPECT_FALSE(rig->postedWithId(CMD_STOP).empty());
    // Beat 61 is bar 60 / 4 + 1 = 16, beat 1 of it.
    EXPECT_EQ(textOf(positionText), "Bar: 16:1 Beat: 61");
}

TEST_F(SeekWhilePlaying, ToTheBeatOfThePreviousSeekSeeksAgain) {
    load({note(0, 0x90, 60, 1), note(192, 0x90, 62, 1), note(288, 0x90, 63, 1),
          note(96 * 40, 0x90, 64, 1)});
    StartPlayback();
    rig->run(100);
    SeekToBeat(3);
    // 1000 ms at 120 BPM is about 192 ticks, from tick 192 to around 384, so the note at 288 has
    // been played once already.
    rig->run(1000); // playback moves on past beat 4
    const DWORD again = rig->now();
    SeekToBeat(3);
    rig->run(600);
    // After the second seek the note at tick 192 comes at once and the one at 288 half a second
    // later, both within the 600 ms. A skipped seek would leave the list empty.
    EXPECT_EQ(keysFrom(again), (std::vector<int>{62, 63}));
}

TEST_F(SeekWhilePlaying, TakesTheTempoInForceAtTheTargetUnlessTheUserSetOne) {
    // 120 BPM, 60 BPM from beat 10; sought back to beat 3 from beat 15.
    struct Case {
        std::int16_t tempoEvents;
        std::uint32_t usPerTickAfter;
    };
    // A positive count lets the song's tempo at beat 3 return, 60000000 / 120 / 96 = 5208. A
    // negative one marks the user's tempo, which the seek must keep: 10416.
    for (Case c : {Case{2, 5208}, Case{-2, 10416}}) {
        SCOPED_TRACE(c.tempoEvents);
        load({testsupport::tempoEvent(0, 120), note(192, 0x90, 62, 1), note(288, 0x90, 63, 1),
              testsupport::tempoEvent(864, 60), note(96 * 30, 0x90, 64, 1)},
             c.tempoEvents);
        // The user's tempo of 60 BPM, or the song's from beat 10 on.
        if (c.tempoEvents < 0) setTmp(&rig->song(), 60, 0);
        StartPlayback();
        // Both waits end past tick 864. With the song's tempo it is reached after 4.5 s, and the
        // other 4.5 s add about 432 ticks; with the user's, 14 s are about 1344 ticks.
        rig->run(c.tempoEvents > 0 ? 9000 : 14000);
        // Both cases stand at 60 BPM before the seek, so a difference afterwards comes from the
        // seek.
        ASSERT_EQ(rig->song().usPerTick, 10416u);
        const DWORD seekAt = rig->now();
        SeekToBeat(3);
        rig->run(10);
        EXPECT_EQ(rig->song().usPerTick, c.usPerTickAfter);
        rig->run(2000);
        const auto sent = rig->sentChannelMessages();
        std::vector<DWORD> at;
        for (const auto& s : sent)
            if (s.ms >= seekAt && s.status() == 0x90) at.push_back(s.ms - seekAt);
        ASSERT_GE(at.size(), 2u);
        // The two notes are one beat apart, which is 96 * 5208 / 1000 = 499 ms or 96 * 10416 /
        // 1000 = 999 ms.
        EXPECT_EQ(at[1] - at[0], 96 * c.usPerTickAfter / 1000);
        // The next case loads a new song into the same rig, so playback has to end and the record
        // be emptied first.
        StopPlayback();
        rig->clearSent();
    }
}

TEST_F(Displays, SeekWhilePlayingRestartsAtTheBeatAndDropsStaleNotifications) {
    loopListOption = 0;
    rig->load({note(0, 0x90, 60, 1), note(960, 0x90, 61, 1), note(1920, 0x90, 62, 1),
               note(2880, 0x90, 63, 1)},
              {{}});
    ResetBarBeat();
    StartPlayback();
    rig->run(100);
    // Plays the part of a position report for beat 5 still waiting in the queue. Clearing
    // rig->posted empties only the record of messages, so a report that survived the seek would
    // appear there after run().
    PostMessage(rig->window(), WM_COMMAND, NOTIFY_POSITION, 5);
    rig->posted.clear();
    rig->clearSent();
    const DWORD seekAt = rig->now();
    SeekToBeat(21); // tick 1920
    rig->run(10);
    EXPECT_TRUE(rig->postedWithId(NOTIFY_POSITION).empty());
    // Beat 21 is bar 20 / 4 + 1 = 6, beat 1 of it; a late report would have put beat 5 here.
    EXPECT_EQ(textOf(positionText), "Bar: 6:1 Beat: 21");
    auto notes = rig->sentChannelMessages();
    // Only the note at the target may sound; the one at tick 960 is jumped over.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].data1(), 62);
    EXPECT_EQ(notes[0].ms, seekAt + 1);
}

TEST_F(Displays, TempoScrollbarMovesTheLabelAndSetsTheTempoOnRelease) {
    rig->load({note(0, 0x90, 60, 1)}, {{}}, 96, 120, 1);
    ShowTempo(120);
    // One page up from 120 is 120 - 24 = 96.
    tempoScrolled(SB_PAGEUP, fromScrollbar(tempoScroll));
    EXPECT_EQ(textOf(tempoText), "Tempo: 96");
    tempoScrolled(SB_THUMBTRACK, fromScrollbar(tempoScroll, 200));
    EXPECT_EQ(textOf(tempoText), "Tempo: 200");
    EXPECT_EQ(GetScrollPos(tempoScroll, SB_CTL), 200);
    EXPECT_EQ(rig->song().usPerTick, 5208u); // still 120 BPM until the release
    // SB_THUMBPOSITION puts the thumb at 150, and SB_ENDSCROLL, which carries no position, then
    // takes the tempo from the thumb: 60000000 / 150 / 96 = 4166.
    tempoScrolled(SB_THUMBPOSITION, fromScrollbar(tempoScroll, 150));
    tempoScrolled(SB_ENDSCROLL, fromScrollbar(tempoScroll));
    rig->run(2);
    EXPECT_EQ(textOf(tempoText), "Tempo: 150");
    EXPECT_EQ(rig->song().usPerTick, 60000000u / 150 / 96);
    // A message of another scrollbar changes nothing.
    tempoScrolled(SB_ENDSCROLL, fromScrollbar(positionScroll));
    EXPECT_EQ(rig->song().usPerTick, 60000000u / 150 / 96);
}

TEST_F(Displays, PositionScrollbarShowsTheBeatWhileDraggingAndSeeksOnRelease) {
    rig->load({note(0, 0x90, 60, 1), note(96, 0x90, 61, 1), note(960, 0x90, 62, 1),
               note(1920, 0x90, 63, 1)},
              {{}});
    ResetBarBeat();
    // Dragging moves label and thumb only. Beat 11 is bar 10 / 4 + 1 = 3, beat 10 % 4 + 1 = 3.
    positionScrolled(SB_THUMBTRACK, fromScrollbar(positionScroll, 11));
    // While this is set, the engine's position reports must not overwrite the dragged beat; the
    // end of the scroll clears it again.
    EXPECT_EQ(positionDragging, 1);
    EXPECT_EQ(textOf(positionText), "Bar: 3:3 Beat: 11");
    EXPECT_EQ(GetScrollPos(positionScroll, SB_CTL), 11);
    positionScrolled(SB_ENDSCROLL, fromScrollbar(positionScroll));
    EXPECT_EQ(positionDragging, 0);
    EXPECT_EQ(rig->song().eventIndex, 2u); // the first entry at beat 11 (tick 960)
    EXPECT_EQ(lastSeekBeat, 11);
}

TEST_F(Displays, WithoutASongThePositionScrollbarDoesNothing) {
    // The header is null if no song was loaded yet, hence the check; otherwise zero beats stand
    // for the same state.
    if (songHeader) songHeader->songBeats = 0; // as before the first song
    positionDragging = 0;
    positionScrolled(SB_THUMBTRACK, fromScrollbar(positionScroll, 5));
    positionScrolled(SB_LINEDOWN, fromScrollbar(positionScroll));
    EXPECT_EQ(positionDragging, 0); // the engine's position reports still show
}

TEST_F(Displays, ANewSongForgetsThePreviousSongsSeek) {
    rig->load({note(0, 0x90, 60, 1), note(192, 0x90, 61, 1), note(384, 0x90, 62, 1)}, {{}});
    ResetBarBeat();
    SeekToBeat(3);
    // Beat 3 is tick 192 in both songs, but that is entry 1 here and entry 2 in the next song, so
    // a stale index would show.
    ASSERT_EQ(rig->song().eventIndex, 1u);
    // The next song: a seek to the same beat number must move it too.
    rig->load({note(0, 0x90, 60, 1), note(96, 0x90, 61, 1), note(192, 0x90, 62, 1)}, {{}});
    ResetBarBeat();
    EXPECT_EQ(lastShownBeat, 0);
    SeekToBeat(3);
    EXPECT_EQ(rig->song().eventIndex, 2u);
}

TEST_F(SeekWhilePlaying, ChasesTheChannelStateTheSongSetBeforeTheTarget) {
    // Track 0 on channel 1: bank, program, volume, a modulation that a
    // Reset All Controllers takes back, sustain, pitch bend range through
    // RPN 0 (then deselected), pitch bend and pressure. Track 1 plays its
    // channel-6 events on channel 3 with a pan override; track 2 is muted.
    // Track 0's program change after the target is not chased.
    const std::vector<SeqEvent> song = {
        note(0, 0xB0, 0, 1),       note(0, 0xB0, 32, 2),     note(0, 0xC0, 5, 0),
        note(0, 0xB0, 7, 100),     note(10, 0xB0, 1, 50),    note(20, 0xB0, 121, 0),
        note(30, 0xB0, 64, 127),   note(40, 0xB0, 101, 0),   note(40, 0xB0, 100, 0),
        note(40, 0xB0, 6, 12),     note(41, 0xB0, 101, 127), note(41, 0xB0, 100, 127),
        note(50, 0xE0, 0, 80),     note(60, 0xD0, 33, 0),    note(0, 0xC5, 20, 0, 1),
        note(5, 0xB5, 10, 30, 1),  note(7, 0xC0, 40, 0, 2),  note(96, 0x90, 60, 1),
        note(300, 0x90, 62, 1),    note(384, 0x90, 64, 1),   note(400, 0xC0, 9, 0),
        note(96 * 20, 0x90, 65, 1)};
    // Channel 3 with a change count of 0 and pan 99 with -1 are the user's settings, which must
    // win over the song's channel 6 and its pan of 30.
    testrig::TrackSetup overridden;
    overridden.channel = 3;
    overridden.channelChanges = 0;
    overridden.pan = 99;
    overridden.panChanges = -1;
    testrig::TrackSetup muted;
    // With no devices the track is muted, so its program 40 must not be chased.
    muted.devices = {};
    struct Case {
        WORD chase;
        std::vector<DWORD> expected;
    };
    // The status is the lowest byte: 0x6407B0 is B0 07 64, volume 100 on channel 1. The modulation
    // is absent because controller 121 cancelled it. The RPN messages keep their order, since the
    // data entry applies to the parameter selected just before it.
    const std::vector<DWORD> chased = {0x0100B0, 0x0220B0, 0x05C0,   0x6407B0, 0x7F40B0,
                                       0x0065B0, 0x0064B0, 0x0C06B0, 0x7F65B0, 0x7F64B0,
                                       0x5000E0, 0x21D0,   0x14C2,   0x630AB2};
    // The same song with chasing switched off must send nothing between the stop's messages and
    // the note.
    for (const Case& c : {Case{1, chased}, Case{0, {}}}) {
        SCOPED_TRACE(c.chase);
        chaseOption = c.chase;
        load(song, 0, {{}, overridden, muted});
        StartPlayback();
        // 2500 ms are about 480 ticks, past the target at 384 and the program change at 400. The
        // chase must therefore bring back program 5, not 9.
        rig->run(2500); // playback moves past the target
        rig->clearSent();
        SeekToBeat(5); // tick 384
        rig->run(5);
        StopPlayback();
        // After Stop's notes off and reset, before the note at the target.
        std::vector<DWORD> sent;
        for (const auto& m : rig->sentChannelMessages())
            sent.push_back(m.message);
        // Skips the leading messages for All Notes Off (123) and Reset All Controllers (121) on
        // any channel, by comparing status and controller but not the value.
        const auto first = std::find_if(sent.begin(), sent.end(), [](DWORD m) {
            return (m & 0xFFFF) != (0xB0 | (m & 0x0F) | 123u << 8) &&
                   (m & 0xFFFF) != (0xB0 | (m & 0x0F) | 121u << 8);
        });
        // 0x014090 is key 64 with velocity 1, the note at tick 384; what stands before it is the
        // chase.
        const auto note = std::find(first, sent.end(), 0x014090u);
        ASSERT_NE(note, sent.end());
        EXPECT_EQ(std::vector<DWORD>(first, note), c.expected);
    }
    // The option is global and would otherwise stay at 0 for later tests.
    chaseOption = 1;
}

TEST_F(SeekWhilePlaying, ChasesTheLastChangeOfASharedChannelWhicheverTrackMadeIt) {
    // Tracks 1 and 2 on channel 1: track 2 sets volume 50 at beat 1, track 1
    // 100 at beat 3, track 2 70 at beat 5; track 1 plays a note every beat.
    std::vector<SeqEvent> song = {note(0, 0xB0, 7, 50, 2), note(192, 0xB0, 7, 100, 1),
                                  note(384, 0xB0, 7, 70, 2)};
    // The notes stand one tick after each beat, so none shares its time with a volume change.
    for (std::uint32_t beat = 0; beat < 12; ++beat)
        song.push_back(note(beat * 96 + 1, 0x90, static_cast<BYTE>(60 + beat), 1, 1));
    // The notes were appended behind the volumes, and the player needs the events in time order.
    std::stable_sort(song.begin(), song.end(),
                     [](const SeqEvent& a, const SeqEvent& b) { return a.time < b.time; });
    struct Case {
        int beat;
        std::vector<DWORD> volumes; // controller 7 messages chased
    };
    // Beat 4 starts at tick 288, after volume 100 (0x64) at 192 and before 70 at 384. A single
    // message is expected: chasing each track by itself would send both 50 and 100.
    for (const Case& c : {Case{2, {0x3207B0}}, Case{4, {0x6407B0}}, Case{6, {0x4607B0}}}) {
        SCOPED_TRACE(c.beat);
        load(song, 0, {{}, {}, {}});
        StartPlayback();
        // About 960 ticks, so the device stands at volume 70 before the seek, which is wrong for
        // the first two targets.
        rig->run(5000); // past every volume
        rig->clearSent();
        SeekToBeat(c.beat);
        rig->run(5);
        StopPlayback();
        std::vector<DWORD> volumes;
        for (const auto& m : rig->sentChannelMessages()) {
            // Later volume messages would belong to normal playback, not to the chase.
            if (m.status() == 0x90) break; // the first note after the target
            if (m.status() == 0xB0 && m.data1() == 7) volumes.push_back(m.message);
        }
        EXPECT_EQ(volumes, c.volumes);
    }
}

TEST_F(Displays, ASongOfMoreBeatsThanScrollPositionsKeepsLabelThumbAndSeekInStep) {
    // One long delta time: 100001 beats, spread over the scrollbar's range.
    rig->load({note(0, 0x90, 60, 1), note(96, 0x90, 61, 1), note(96 * 100000u, 0x80, 60, 0)}, {{}});
    ResetBarBeat();
    EXPECT_EQ(rig->song().songBeats, 100001u);
    int low = 0, high = 0;
    GetScrollRange(positionScroll, SB_CTL, &low, &high);
    // The largest positive 16-bit value. With more beats than that, a scroll position stands for
    // several beats.
    EXPECT_EQ(high, 32767);

    ShowPosition(96u * 70000);
    EXPECT_EQ(textOf(positionText), "Bar: 17501:1 Beat: 70001");
    const int thumb = GetScrollPos(positionScroll, SB_CTL);
    // Beats 1 to 100001 are spread over positions 1 to 32767, so beat 70001 falls at about 22937.
    EXPECT_NEAR(thumb, 70000.0 / 100000 * 32766 + 1, 1.0);
    // Dragging the thumb there shows the first beat that position stands for,
    // and the seek goes to that beat, which the thumb shows again.
    positionScrolled(SB_THUMBTRACK, fromScrollbar(positionScroll, thumb));
    const std::string shown = textOf(positionText);
    const auto beat = std::stoul(shown.substr(shown.rfind(' ') + 1));
    EXPECT_LE(beat, 70001u);
    // A position covers about 3.05 beats. The whole-number division gives 3, and one more beat is
    // left for rounding, so the beat shown is 69998 or later.
    EXPECT_GT(beat, 70001u - 100000 / 32766 - 1);
    positionScrolled(SB_ENDSCROLL, fromScrollbar(positionScroll));
    EXPECT_EQ(lastSeekBeat, beat);
    // The first entry at or after that beat is the last one, at tick 9600000.
    EXPECT_EQ(rig->song().eventIndex, 2u);
    // Goes back from the beat to its first tick; landing on the same thumb position shows that the
    // two conversions agree.
    ShowPosition((beat - 1) * 96);
    EXPECT_EQ(GetScrollPos(positionScroll, SB_CTL), thumb);
    // The ends of the range are the first and the last beat.
    positionScrolled(SB_THUMBTRACK, fromScrollbar(positionScroll, 32767));
    // The last position must give exactly the last beat, with bar 100000 / 4 + 1 = 25001, despite
    // the rounding in between.
    EXPECT_EQ(textOf(positionText), "Bar: 25001:1 Beat: 100001");
    positionScrolled(SB_THUMBTRACK, fromScrollbar(positionScroll, 1));
    EXPECT_EQ(textOf(positionText), "Bar: 1:1 Beat: 1");
}
