// The track table's rows, its rebuild and the detail area of the selected
// track.
#include "support/events.h"
#include "support/playback.h"
#include "support/view_controls.h"
#include "trackview/patch_text.h"
#include "trackview/track_details.h"
#include "trackview/track_list.h"

#include <gtest/gtest.h>

#include <cstring>

using testrig::Rig;
using testsupport::note;
using testviews::itemsOf;
using testviews::selectionOf;
using testviews::textOf;

namespace {

// The tests check the track table in two ways: as plain text built from a record filled in by
// hand, and as list box rows and detail controls filled from a loaded song. The window tests load
// tracks into the rig, change fields of rig->tracks directly, call RefreshTrackList,
// FormatTrackRow or ShowTrackDetails, and read the controls back. Selecting a row is done with
// LB_SETCURSEL, so ShowTrackDetails has to be called after it before the details are read. Port
// table and name callback are global, which is why the fixture sets them up and clears them for
// each test.
TrackRecord track(std::uint8_t channel, std::int16_t portCount = 1) {
    TrackRecord t{};
    t.channel = channel;
    t.patch = 0xFF;
    t.volume = 126;
    t.pan = 64;
    t.portCount = portCount;
    return t;
}

// The string is built up to the first zero, so the formatter must terminate the row within the
// size it is given.
std::string rowOf(const TrackRecord& t, int index) {
    char row[kRowBufferSize];
    formatTrackRowText(t, index, row, sizeof row);
    return row;
}

// Writes the number exactly as it receives it, so the expected texts show that names are looked up
// by the zero-based program: patch 4 is displayed as 5 but named "Name4".
void testNames(int program, char* name, std::size_t size) {
    std::snprintf(name, size, "Name%d", program);
}

class TrackView : public ::testing::Test {
  protected:
    // A track stores port handles, and the port texts name their index in midiPorts. With the
    // rig's two handles entered here, handle(1) shows as port 1.
    void SetUp() override {
        rig = std::make_unique<Rig>(2);
        rig->openDevices();
        midiPorts.deviceCount = 2;
        midiPorts.handles[0] = rig->handle(0);
        midiPorts.handles[1] = rig->handle(1);
        setTrackViewScreen({.patchName = &testNames});
    }
    // The callback and the port table outlive a test, so both are emptied here, the table before
    // the rig that its handles came from is destroyed.
    void TearDown() override {
        setTrackViewScreen({});
        midiPorts = PortTable{};
        rig.reset();
    }
    // A song of `count` tracks on channel 1..count, all on device 0.
    void loadTracks(int count) {
        std::vector<testrig::TrackSetup> setups(count);
        for (int i = 0; i < count; ++i)
            setups[i].channel = static_cast<std::uint8_t>(i + 1);
        rig->load({note(0, 0x90, 60, 1)}, setups);
    }
    testviews::ViewControls controls;
    std::unique_ptr<Rig> rig;
};

} // namespace

// The columns are index, O or M (M without ports), channel, pan, volume, beats, program and text,
// divided by tabs. Numbers are padded on the left, to five places for the beats and three for the
// others.
TEST(TrackRow, EveryColumnAsTheTableSays) {
    struct Case {
        const char* what;
        TrackRecord t;
        int index;
        std::string row;
    };
    // The record is taken by value, so each case changes its own copy and `empty` stays as it was
    // for the next one.
    auto with = [](TrackRecord t, auto change) {
        change(t);
        return t;
    };
    // Patch 0xFF, which track() sets, prints as 0, while real programs print one higher: 7 gives 8
    // and 127 gives 128.
    const TrackRecord empty = track(0);
    const Case cases[] = {
        {"a track with only its end", empty, 1, "  1\t O\t  0\t 64\t126\t    0\t  0\t"},
        {"muted", track(0, 0), 2, "  2\t M\t  0\t 64\t126\t    0\t  0\t"},
        {"several channels", with(empty, [](TrackRecord& t) { t.channelChanges = 2; }), 3,
         "  3\t O\t  V\t 64\t126\t    0\t  0\t"},
        {"a channel chosen by the user",
         with(empty, [](TrackRecord& t) { t.channel = 5, t.channelChanges = 0; }), 3,
         "  3\t O\t  5\t 64\t126\t    0\t  0\t"},
        {"pan and volume set twice",
         with(empty, [](TrackRecord& t) { t.panChanges = 2, t.volumeChanges = 2; }), 4,
         "  4\t O\t  0\t  V\t  V\t    0\t  0\t"},
        {"overrides show their values",
         with(empty,
              [](TrackRecord& t) {
                  // Negative change counts mark an override: the value itself is printed instead
                  // of V, and the program gets no count in brackets.
                  t.pan = 10, t.panChanges = -2, t.volume = 99, t.volumeChanges = -3;
                  t.patch = 7, t.patchChanges = -3;
              }),
         4, "  4\t O\t  0\t 10\t 99\t    0\t  8\t"},
        {"three program changes",
         with(empty, [](TrackRecord& t) { t.patch = 4, t.patchChanges = 3; }), 5,
         "  5\t O\t  0\t 64\t126\t    0\t  5(3)\t"},
        {"one program change",
         with(empty, [](TrackRecord& t) { t.patch = 127, t.patchChanges = 1; }), 6,
         "  6\t O\t  0\t 64\t126\t    0\t128\t"},
        {"beats and text",
         with(empty,
              [](TrackRecord& t) {
                  // The largest 32-bit value has ten digits; it must widen the five-place column
                  // instead of being cut.
                  t.beats = 4294967295u;
                  std::strcpy(t.text, "Piano");
              }),
         249, "249\t O\t  0\t 64\t126\t4294967295\t  0\tPiano"},
        {"a UTF-8 text cut inside its last letter where it filled its field",
         with(empty,
              [](TrackRecord& t) {
                  // The field holds 50 bytes, so 48 letters, one lead byte and the zero fill it.
                  // The lone lead byte then counts as a cut letter and is dropped, whereas the
                  // same kind of byte at the end of the short "Caf\xe9" is converted as Latin-1.
                  std::memset(t.text, 'a', 48);
                  t.text[48] = '\xc3'; // the first byte of a letter; t.text[49] stays 0
              }),
         7, "  7\t O\t  0\t 64\t126\t    0\t  0\t" + std::string(48, 'a')},
        {"a Latin-1 text", with(empty, [](TrackRecord& t) { std::strcpy(t.text, "Caf\xe9"); }), 7,
         "  7\t O\t  0\t 64\t126\t    0\t  0\tCaf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rowOf(c.t, c.index), c.row);
    }
    // A text that fills its field without a zero stays inside the record.
    TrackRecord full = empty;
    std::memset(full.text, 'x', sizeof full.text);
    EXPECT_EQ(rowOf(full, 1), "  1\t O\t  0\t 64\t126\t    0\t  0\t" + std::string(50, 'x'));
}

TEST_F(TrackView, RefreshRebuildsOneRowPerTrackWithBeatsAndSelectsTheFirst) {
    loadTracks(4);
    // At 96 ticks to a beat the column shows time / 96 + 1: 1919 gives 19 + 1 = 20 and 1920 gives
    // 20 + 1 = 21.
    rig->song().division = 96;
    rig->tracks[0].trackTime = 0;    // the first row's beats are 1 even so
    rig->tracks[1].trackTime = 1919; // 20 beats
    rig->tracks[2].trackTime = 1920; // 21 beats
    rig->tracks[3].trackTime = 0;    // keeps its 0
    // Rows of an earlier song, scrolled and with another row selected.
    for (int i = 0; i < 9; ++i)
        SendMessage(trackList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>("old"));
    // Selection 7 and top row 5 both lie beyond the four new rows, so anything kept from the old
    // list shows up below.
    SendMessage(trackList, LB_SETCURSEL, 7, 0);
    SendMessage(trackList, LB_SETTOPINDEX, 5, 0);

    RefreshTrackList();
    const auto rows = itemsOf(trackList);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "  0\t O\t  1\t 64\t126\t    1\t  0\t");
    EXPECT_EQ(rows[1], "  1\t O\t  2\t 64\t126\t   20\t  0\t");
    EXPECT_EQ(rows[2], "  2\t O\t  3\t 64\t126\t   21\t  0\t");
    EXPECT_EQ(rows[3], "  3\t O\t  4\t 64\t126\t    0\t  0\t");
    EXPECT_EQ(selectionOf(trackList), 0);
    EXPECT_EQ(SendMessage(trackList, LB_GETTOPINDEX, 0, 0), 0);
    // A list left with redrawing off would no longer paint its changes.
    EXPECT_TRUE(platform::RedrawEnabled(trackList));
    // The details show the first track, which takes no channel.
    EXPECT_EQ(textOf(channelCombo), "  No Channel");
}

TEST_F(TrackView, RewritingARowReplacesItAndSelectsIt) {
    loadTracks(7);
    RefreshTrackList();
    // Another row is selected first, so that selection 5 afterwards can only come from the
    // rewrite.
    SendMessage(trackList, LB_SETCURSEL, 2, 0);
    rig->tracks[5].portCount = 0;
    FormatTrackRow(5, true);
    const auto rows = itemsOf(trackList);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[5], "  5\t M\t  6\t 64\t126\t    0\t  0\t");
    // The following row keeps its place, so the old row 5 was removed and not pushed down.
    EXPECT_EQ(rows[6].substr(0, 4), "  6\t");
    EXPECT_EQ(selectionOf(trackList), 5);
    EXPECT_TRUE(platform::RedrawEnabled(trackList));
    platform::InvalidationRecord invalidated{};
    ASSERT_TRUE(platform::GetInvalidation(trackList, &invalidated));
    EXPECT_TRUE(invalidated.whole);
    // A track beyond the table writes nothing.
    FormatTrackRow(7, true);
    // With seven tracks the valid indexes are 0 to 6; 7 and -1 are the nearest ones outside.
    FormatTrackRow(-1, false);
    EXPECT_EQ(itemsOf(trackList).size(), 7u);
}

TEST_F(TrackView, WithoutTracksTheTableIsEmptyAndNoRowCountsAsSelected) {
    loadTracks(3);
    RefreshTrackList();
    // Only the count changes and the three records remain, so the table has to go by trackCount.
    rig->song().trackCount = 0;
    RefreshTrackList();
    EXPECT_TRUE(itemsOf(trackList).empty());
    EXPECT_EQ(selectedTrack(), -1);

    // Rows that stand for no track (more rows than tracks) are never used.
    rig->song().trackCount = 2;
    for (int i = 0; i < 3; ++i)
        SendMessage(trackList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>("row"));
    // Row 2 exists in the list, but two tracks allow only indexes 0 and 1; row 1 below is the last
    // usable one.
    SendMessage(trackList, LB_SETCURSEL, 2, 0);
    EXPECT_EQ(selectedTrack(), -1);
    SendMessage(trackList, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(selectedTrack(), 1);
}

TEST_F(TrackView, DetailsShowTheSelectedTrack) {
    loadTracks(3);
    TrackRecord& t = rig->tracks[1];
    t.channel = 3, t.patch = 4, t.volume = 100, t.pan = 20;
    // The handles are stored in descending device order, and the text must keep that order: "1,
    // 0".
    t.ports[0] = rig->handle(1), t.ports[1] = rig->handle(0), t.portCount = 2;
    // Item 0 is the summary line of the chooser. Showing a track replaces it and leaves the other
    // three items alone.
    for (const char* item : {"  Port: 0, 1, ", " Mute", " 0: dev0", " 1: dev1"})
        SendMessage(portCombo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(item));
    RefreshTrackList();
    SendMessage(trackList, LB_SETCURSEL, 1, 0);
    ShowTrackDetails();
    EXPECT_EQ(textOf(patchCombo), "   5 (A5): Name4");
    EXPECT_EQ(textOf(channelCombo), "  Chn:   3");
    EXPECT_EQ(textOf(portCombo), "  Port: 1, 0, ");
    EXPECT_EQ(itemsOf(portCombo),
              (std::vector<std::string>{"  Port: 1, 0, ", " Mute", " 0: dev0", " 1: dev1"}));
    EXPECT_EQ(SendMessage(portCombo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(textOf(volumeText), "Vol: 100");
    // The scrollbar stands one above the value: volume 100 at 101, pan 20 at 21.
    EXPECT_EQ(GetScrollPos(volumeScroll, SB_CTL), 101);
    EXPECT_EQ(textOf(panText), "Pan: 20");
    EXPECT_EQ(GetScrollPos(panScroll, SB_CTL), 21);

    struct Case {
        const char* what;
        int row;
        std::uint8_t channel, patch;
        std::int16_t ports;
        const char *patchText, *channelText, *portText;
    };
    // Channel 10 shows Drums whatever its patch, and row 0 shows no channel although its record
    // says 3.
    for (Case c :
         {Case{"drums", 1, 10, 4, 1, "  Drums", "  Chn:  10", "  Port: 1, "},
          Case{"no program", 1, 2, 0xFF, 0, "  No Sound", "  Chn:   2", "  Port: None"},
          Case{"the first row", 0, 3, 0, 1, "   1 (A1): Name0", "  No Channel", "  Port: 0, "}}) {
        SCOPED_TRACE(c.what);
        TrackRecord& r = rig->tracks[c.row];
        // Only the port count changes, so row 1 keeps handle(1) first in its list and shows "1, "
        // with a count of one.
        r.channel = c.channel, r.patch = c.patch, r.portCount = c.ports;
        SendMessage(trackList, LB_SETCURSEL, c.row, 0);
        ShowTrackDetails();
        EXPECT_EQ(textOf(patchCombo), c.patchText);
        EXPECT_EQ(textOf(channelCombo), c.channelText);
        EXPECT_EQ(textOf(portCombo), c.portText);
        EXPECT_EQ(itemsOf(portCombo).size(), 4u);
    }
}

TEST_F(TrackView, DetailsWithoutASelectedTrackShowTheStartTexts) {
    loadTracks(2);
    // Volume 3 differs from the start value 126, so the second ShowTrackDetails must really
    // overwrite what the first one showed.
    rig->tracks[1].volume = 3;
    RefreshTrackList();
    SendMessage(trackList, LB_SETCURSEL, 1, 0);
    ShowTrackDetails();
    // An index of -1 clears the list box selection.
    SendMessage(trackList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ShowTrackDetails();
    EXPECT_EQ(textOf(patchCombo), "  No Sound");
    EXPECT_EQ(textOf(channelCombo), "  No Channel");
    EXPECT_EQ(textOf(volumeText), "Vol: 126");
    EXPECT_EQ(GetScrollPos(volumeScroll, SB_CTL), 127);
    EXPECT_EQ(textOf(panText), "Pan: 63");
    EXPECT_EQ(GetScrollPos(panScroll, SB_CTL), 64);
}
