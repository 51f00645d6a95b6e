// Tempo and bar/beat displays, the user's tempo, seeking and scroll steps.
#include "support/playback.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <string>

using testrig::Rig;
using testsupport::note;

namespace {

std::string textOf(HWND control) {
    char buffer[128] = {};
    GetWindowText(control, buffer, sizeof buffer);
    return buffer;
}

class Displays : public ::testing::Test {
  protected:
    void SetUp() override {
        rig = std::make_unique<Rig>(1);
        HWND w = rig->window();
        mainWindow = w;
        tempoText = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 0, 0, w, 1, nullptr);
        positionText = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 0, 0, w, 2, nullptr);
        tempoScroll = CreateWindow("SCROLLBAR", "", WS_CHILD, 0, 0, 0, 0, w, 3, nullptr);
        positionScroll = CreateWindow("SCROLLBAR", "", WS_CHILD, 0, 0, 0, 0, w, 4, nullptr);
        SetScrollRange(tempoScroll, SB_CTL, 10, 360, FALSE);
        lastShownBeat = 0;
        lastSeekBeat = 0;
    }
    void TearDown() override {
        StopPlayback();
        for (HWND* c : {&tempoText, &positionText, &tempoScroll, &positionScroll}) {
            DestroyWindow(*c);
            *c = nullptr;
        }
        mainWindow = nullptr;
        rig.reset();
    }
    std::unique_ptr<Rig> rig;
};

LPARAM fromScrollbar(HWND scrollbar, int thumb = 0) {
    return MAKELPARAM(static_cast<WORD>(thumb),
                      static_cast<WORD>(reinterpret_cast<std::uintptr_t>(scrollbar)));
}

} // namespace

TEST_F(Displays, PositionLabelAndScrollbarFollowTheBeat) {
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
    for (Case c : {Case{383, "Bar: 2:1 Beat: 5", 5}, Case{382, "Bar: 1:4 Beat: 4", 4},
                   Case{95, "Bar: 1:2 Beat: 2", 2}, Case{767, "Bar: 3:1 Beat: 9", 9}}) {
        ShowPosition(c.ticks);
        EXPECT_EQ(textOf(positionText), c.label);
        EXPECT_EQ(GetScrollPos(positionScroll, SB_CTL), c.scroll);
    }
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
    EXPECT_EQ(rig->song().songBeats, 1);
}

TEST_F(Displays, TempoLabelShowsTheNumberOfTempoChangesUntilTheUserSetsATempo) {
    rig->load({note(0, 0x90, 60, 1)}, {{}}, 96, 120, 1);
    ShowTempo(120);
    EXPECT_EQ(textOf(tempoText), "Tempo: 120");
    rig->song().tempoEventCount = 3;
    ShowTempo(120);
    EXPECT_EQ(textOf(tempoText), "Tempo: 120 (3)");
    EXPECT_EQ(GetScrollPos(tempoScroll, SB_CTL), 120);
    SetTempoFromUser(100);
    rig->run(2);
    EXPECT_EQ(rig->song().tempoEventCount, -3);
    ShowTempo(100);
    EXPECT_EQ(textOf(tempoText), "Tempo: 100");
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
        SetScrollPos(tempoScroll, SB_CTL, c.from, FALSE);
        EXPECT_EQ(ScrollStep(tempoScroll, c.code, fromScrollbar(tempoScroll, c.thumb), 10, 360),
                  c.expected);
        EXPECT_EQ(GetScrollPos(tempoScroll, SB_CTL), c.expected);
    }
    EXPECT_EQ(ScrollStep(tempoScroll, SB_LINEUP, fromScrollbar(positionScroll), 10, 360), 0);
    // A scrollbar without range (no song) gives no position.
    EXPECT_EQ(ScrollStep(positionScroll, SB_LINEDOWN, fromScrollbar(positionScroll), 1, 0), 0);
}

TEST_F(Displays, SeekWhileStoppedOnlyMovesTheIndexAndRepeatsAreIgnored) {
    rig->load({note(0, 0x90, 60, 1), note(96, 0x90, 61, 1), note(192, 0x90, 62, 1),
               note(288, 0x90, 63, 1)},
              {{}});
    SeekToBeat(3);
    EXPECT_EQ(rig->song().eventIndex, 2u);
    EXPECT_EQ(rig->song().timerId, 0u);
    rig->song().eventIndex = 0;
    SeekToBeat(3); // the same beat as the last seek
    EXPECT_EQ(rig->song().eventIndex, 0u);
    SeekToBeat(2);
    SeekToBeat(3);
    EXPECT_EQ(rig->song().eventIndex, 2u);
    SeekToBeat(50); // beyond every entry: the last one
    EXPECT_EQ(rig->song().eventIndex, 3u);
}

TEST_F(Displays, SeekWhilePlayingRestartsAtTheBeatAndDropsStaleNotifications) {
    loopListOption = 0;
    rig->load({note(0, 0x90, 60, 1), note(960, 0x90, 61, 1), note(1920, 0x90, 62, 1),
               note(2880, 0x90, 63, 1)},
              {{}});
    ResetBarBeat();
    StartPlayback();
    rig->run(100);
    PostMessage(rig->window(), WM_COMMAND, NOTIFY_POSITION, 5);
    rig->posted.clear();
    rig->sent.clear();
    const DWORD seekAt = rig->now();
    SeekToBeat(21); // tick 1920
    rig->run(10);
    EXPECT_TRUE(rig->postedWithId(NOTIFY_POSITION).empty());
    EXPECT_EQ(textOf(positionText), "Bar: 6:1 Beat: 21");
    auto notes = rig->sentChannelMessages();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].data1(), 62);
    EXPECT_EQ(notes[0].ms, seekAt + 1);
}

TEST_F(Displays, TempoScrollbarMovesTheLabelAndSetsTheTempoOnRelease) {
    rig->load({note(0, 0x90, 60, 1)}, {{}}, 96, 120, 1);
    ShowTempo(120);
    tempoScrolled(SB_PAGEUP, fromScrollbar(tempoScroll));
    EXPECT_EQ(textOf(tempoText), "Tempo: 96");
    tempoScrolled(SB_THUMBTRACK, fromScrollbar(tempoScroll, 200));
    EXPECT_EQ(textOf(tempoText), "Tempo: 200");
    EXPECT_EQ(GetScrollPos(tempoScroll, SB_CTL), 200);
    EXPECT_EQ(rig->song().usPerTick, 5208u); // still 120 BPM until the release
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
    positionScrolled(SB_THUMBTRACK, fromScrollbar(positionScroll, 11));
    EXPECT_EQ(positionDragging, 1);
    EXPECT_EQ(textOf(positionText), "Bar: 3:3 Beat: 11");
    EXPECT_EQ(GetScrollPos(positionScroll, SB_CTL), 11);
    positionScrolled(SB_ENDSCROLL, fromScrollbar(positionScroll));
    EXPECT_EQ(positionDragging, 0);
    EXPECT_EQ(rig->song().eventIndex, 2u); // the first entry at beat 11 (tick 960)
    EXPECT_EQ(lastSeekBeat, 11);
}

TEST_F(Displays, WithoutASongThePositionScrollbarDoesNothing) {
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
    ASSERT_EQ(rig->song().eventIndex, 1u);
    // The next song: a seek to the same beat number must move it too.
    rig->load({note(0, 0x90, 60, 1), note(96, 0x90, 61, 1), note(192, 0x90, 62, 1)}, {{}});
    ResetBarBeat();
    EXPECT_EQ(lastShownBeat, 0);
    SeekToBeat(3);
    EXPECT_EQ(rig->song().eventIndex, 2u);
}
