// The detail area of the selected track on the main window, driven through
// the window's own dispatch as a user would (rows clicked, items picked,
// thumbs dragged): what each change sends at once, what the track table
// shows, and what playback then sends for the track.
#include "app/main_window_fixture.h"
#include "app/painting.h"
#include "platform/user/presenter.h"
#include "song/song_file.h"
#include "support/presenters.h"
#include "trackview/port_dialog.h"
#include "transport/ports.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace pu = platform::user;
using apptest::MainWindowTest;
using apptest::SentMessage;

constexpr std::uint8_t kNotes = 8;

// Tracks: 0 the conductor; 1 "Piano" on channel 1 with two program changes,
// volumes and pans; 2 "Bass" on channels 1 and 2; 3 "Drums" on channel 10;
// 4 "Empty" without any channel message. 96 ticks per beat, 120 BPM.
smf::Bytes overrideSong() {
    smf::Track conductor;
    conductor.tempo(0, 500000).end();
    smf::Track piano;
    piano.text(0, 0x03, "Piano")
        .event(0, {0xC0, 5})
        .event(0, {0xB0, 7, 100})
        .event(0, {0xB0, 10, 30});
    for (std::uint8_t i = 0; i < kNotes; ++i) {
        if (i == 4) piano.event(0, {0xC0, 6}).event(0, {0xB0, 7, 90}).event(0, {0xB0, 10, 40});
        piano.event(0, {0x90, static_cast<std::uint8_t>(60 + i), 100})
            .event(96, {0x80, static_cast<std::uint8_t>(60 + i), 0});
    }
    piano.end();
    smf::Track bass;
    bass.text(0, 0x03, "Bass");
    for (std::uint8_t i = 0; i < kNotes; ++i)
        bass.event(0, {static_cast<std::uint8_t>(0x90 | (i % 2)), 40, 90})
            .event(96, {static_cast<std::uint8_t>(0x80 | (i % 2)), 40, 0});
    bass.end();
    smf::Track drums;
    drums.text(0, 0x03, "Drums").event(0, {0x99, 36, 100}).event(96, {0x89, 36, 0}).end();
    smf::Track empty;
    empty.text(0, 0x03, "Empty").end();
    return smf::file(1, 96, {conductor, piano, bass, drums, empty});
}

constexpr LPARAM activity(int kind, int row, int data1, int data2) {
    return static_cast<LPARAM>(static_cast<DWORD>(kind) << 24 | static_cast<DWORD>(data1) << 16 |
                               static_cast<DWORD>(row) << 8 | static_cast<DWORD>(data2));
}

BYTE data1(const SentMessage& s) {
    return (s.message >> 8) & 0xFF;
}
BYTE data2(const SentMessage& s) {
    return (s.message >> 16) & 0xFF;
}

class Overrides : public MainWindowTest {
  protected:
    // Opens the window with the song on `devices` test devices, the ones of
    // `mask` selected.
    void openSong(int devices = 2, const char* mask = "3") {
        std::vector<platform::TestDevice> list;
        for (int i = 0; i < devices; ++i)
            list.push_back({"dev" + std::to_string(i)});
        platform::UseTestMidiDevices(list);
        writeProfile("Config", "MidiOutPorts", mask);
        ASSERT_NE(open({writeSong("overrides.mid", overrideSong())}), nullptr);
        ASSERT_EQ(listTexts(trackList).size(), 5u);
        log_.clear();
    }
    TrackRecord& track(int i) { return songHeader->trackTable[i]; }
    std::string row(int i) { return listTexts(trackList)[static_cast<std::size_t>(i)]; }
    // Column `c` (0 to 7) of row `i`.
    std::string column(int i, int c) {
        std::string r = row(i);
        for (int k = 0; k < c; ++k)
            r = r.substr(r.find('\t') + 1);
        return r.substr(0, r.find('\t'));
    }
    void selectRow(int i) {
        pu::UserClickListRow(trackList, i);
        pump();
    }
    void pick(HWND combo, int item) {
        pu::UserDropDown(combo);
        pu::UserSelectComboItem(combo, item);
        pu::UserCloseUp(combo);
        pump();
    }
    void drag(HWND scroll, int position) {
        pu::UserScroll(scroll, SB_THUMBTRACK, position);
        pu::UserScroll(scroll, SB_ENDSCROLL, 0);
        pump();
    }
    bool retakeEnabled() {
        return (GetMenuState(GetMenu(mainWindow), CMD_RETAKE_FILE_VALUES, MF_BYCOMMAND) &
                MF_GRAYED) == 0;
    }
    LRESULT selectionOf(HWND control, UINT message) { return SendMessage(control, message, 0, 0); }
    // Control changes of controller `controller` sent since the log was cleared.
    std::vector<SentMessage> controller(BYTE controller) {
        std::vector<SentMessage> out;
        for (const SentMessage& s : log_.withStatus(0xB0))
            if (data1(s) == controller) out.push_back(s);
        return out;
    }
    // Opens devices again until their handles ascend in the given order,
    // then gives the tracks the new handles.
    void putHandlesInOrder(const std::vector<int>& devices) {
        auto value = [](int d) { return reinterpret_cast<std::uintptr_t>(midiPorts.handles[d]); };
        for (int tries = 0; tries < 256; ++tries) {
            std::size_t i = 0;
            while (i + 1 < devices.size() && value(devices[i]) < value(devices[i + 1]))
                ++i;
            if (i + 1 >= devices.size()) break;
            const auto d = static_cast<UINT>(devices[i + 1]);
            midiOutClose(midiPorts.handles[d]);
            ASSERT_EQ(midiOutOpen(&midiPorts.handles[d], d, 0, 0, 0), MMSYSERR_NOERROR);
        }
        for (std::size_t i = 0; i + 1 < devices.size(); ++i)
            ASSERT_LT(value(devices[i]), value(devices[i + 1]));
        FillPortCombo(portCombo);
        pump();
    }
    void start() {
        pu::UserClickButton(startButton);
        pump();
    }
};

TEST_F(Overrides, AChannelMovesEveryMessageOfTheTrack) {
    openSong();
    selectRow(2);
    EXPECT_EQ(column(2, 2), "  V");
    pu::UserDropDown(channelCombo);
    pump();
    EXPECT_EQ(selectionOf(channelCombo, CB_GETCURSEL), 2) << "the list opens at the channel";
    pu::UserSelectComboItem(channelCombo, 5);
    pu::UserCloseUp(channelCombo);
    pump();
    EXPECT_EQ(column(2, 2), "  5");
    EXPECT_EQ(selectionOf(trackList, LB_GETCURSEL), 2);
    EXPECT_TRUE(log_.withStatus(0xB0).empty() && log_.withStatus(0xC0).empty())
        << "nothing is sent while stopped";
    EXPECT_FALSE(retakeEnabled()) << "a channel has no way back";

    // "  No Channel" changes nothing; the first track takes no channel.
    pick(channelCombo, 0);
    EXPECT_EQ(track(2).channel, 5);
    selectRow(0);
    const std::uint8_t first = track(0).channel;
    pick(channelCombo, 3);
    EXPECT_EQ(track(0).channel, first);
    EXPECT_EQ(selectionOf(channelCombo, CB_GETCURSEL), 0);
    EXPECT_EQ(textOf(channelCombo), "  No Channel");

    start();
    run(6000);
    int bassNotes = 0;
    for (const SentMessage& s : log_.withStatus(0x90)) {
        if (data1(s) != 40) continue;
        ++bassNotes;
        EXPECT_EQ(s.status(), 0x94);
    }
    EXPECT_EQ(bassNotes, kNotes * 2) << "every note on both devices";
}

TEST_F(Overrides, AChannelChangedWhilePlayingEndsTheNotesOnTheOldOne) {
    openSong(2, "1");
    selectRow(1);
    start();
    run(100); // the piano's first note sounds on channel 1
    log_.clear();
    pick(channelCombo, 3);
    const auto off = controller(123);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].status(), 0xB0);
    run(6000);
    for (const SentMessage& s : log_.withStatus(0x80))
        if (data1(s) >= 60 && data1(s) < 60 + kNotes) {
            EXPECT_EQ(s.status(), 0x82);
        }
}

TEST_F(Overrides, APatchGoesToEveryDeviceAndMarksTheRow) {
    openSong();
    EXPECT_FALSE(retakeEnabled());
    struct Case {
        const char* what;
        int row, item;
        std::vector<DWORD> sent; // to each of the two devices
        std::string shown;       // the chooser's text afterwards
        std::string patchColumn;
    };
    const Case cases[] = {
        {"the first row", 0, 10, {}, "", "  0"},
        {"a track with two program changes", 1, 10, {0x0AC0}, "  11 (B3): Patch 10", " 11"},
        {"drums", 3, 0, {0x00C9}, "  Drums", "  1"},
        {"no channel: stored, not sent", 4, 7, {}, "   8 (A8): Patch 7", "  0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        selectRow(c.row);
        pick(patchCombo, c.item);
        std::vector<DWORD> sent;
        for (const SentMessage& s : log_.withStatus(0xC0))
            if (s.device == 0) sent.push_back(s.message);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(log_.withStatus(0xC0).size(), 2 * c.sent.size());
        EXPECT_EQ(textOf(patchCombo), c.shown);
        EXPECT_EQ(column(c.row, 6), c.patchColumn);
    }
    EXPECT_EQ(selectionOf(patchCombo, CB_GETCURSEL), 7);
    EXPECT_EQ(track(4).patch, 7);
    EXPECT_EQ(track(1).patchChanges, -2);
    EXPECT_TRUE(retakeEnabled());
}

TEST_F(Overrides, TheScrollbarsFollowTheThumbAndApplyWhenLetGo) {
    ASSERT_NE(open(), nullptr);
    // No song: the thumb and the label follow the user, nothing is applied.
    pu::UserScroll(volumeScroll, SB_LINEUP, 0);
    pump();
    EXPECT_EQ(GetScrollPos(volumeScroll, SB_CTL), 126);
    EXPECT_EQ(textOf(volumeText), "Vol: 125");
    closeWindow();
    openSong();

    struct Bar {
        HWND scroll, label;
        const char* name;
        BYTE controller;
        std::uint8_t TrackRecord::*value;
    };
    for (const Bar& b : {Bar{volumeScroll, volumeText, "Vol", 7, &TrackRecord::volume},
                         Bar{panScroll, panText, "Pan", 10, &TrackRecord::pan}}) {
        SCOPED_TRACE(b.name);
        auto label = [&](int v) { return std::string(b.name) + ": " + std::to_string(v); };
        selectRow(0);
        const int firstPosition = GetScrollPos(b.scroll, SB_CTL);
        pu::UserScroll(b.scroll, SB_LINEDOWN, 0);
        pu::UserScroll(b.scroll, SB_ENDSCROLL, 0);
        pump();
        EXPECT_EQ(GetScrollPos(b.scroll, SB_CTL), firstPosition) << "the first row takes none";

        selectRow(2);
        log_.clear();
        pu::UserScroll(b.scroll, SB_THUMBTRACK, 101);
        pump();
        EXPECT_EQ(textOf(b.label), label(100));
        EXPECT_TRUE(controller(b.controller).empty()) << "nothing while dragging";
        pu::UserScroll(b.scroll, SB_ENDSCROLL, 0);
        pump();
        const auto sent = controller(b.controller);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].status(), 0xB1);
        EXPECT_EQ(data2(sent[0]), 100);
        EXPECT_EQ(track(2).*b.value, 100);
        EXPECT_EQ(std::stoi(column(2, b.controller == 7 ? 4 : 3)), 100);

        // One page is 8, one line 1, clamped at 128.
        pu::UserScroll(b.scroll, SB_PAGEUP, 0);
        pump();
        EXPECT_EQ(GetScrollPos(b.scroll, SB_CTL), 93);
        drag(b.scroll, 128);
        pu::UserScroll(b.scroll, SB_LINEDOWN, 0);
        pu::UserScroll(b.scroll, SB_ENDSCROLL, 0);
        pump();
        EXPECT_EQ(GetScrollPos(b.scroll, SB_CTL), 128);
        EXPECT_EQ(track(2).*b.value, 127);

        // A track without a channel takes nothing; the label shows the drag.
        selectRow(4);
        log_.clear();
        drag(b.scroll, 20);
        EXPECT_TRUE(controller(b.controller).empty());
        EXPECT_EQ(textOf(b.label), label(19));
        EXPECT_NE(track(4).*b.value, 19);
    }
    // A track shown with volume 126: one line right applies 127.
    selectRow(3);
    EXPECT_EQ(GetScrollPos(volumeScroll, SB_CTL), 127);
    pu::UserScroll(volumeScroll, SB_LINEDOWN, 0);
    pu::UserScroll(volumeScroll, SB_ENDSCROLL, 0);
    pump();
    EXPECT_EQ(track(3).volume, 127);
    EXPECT_TRUE(retakeEnabled());
}

TEST_F(Overrides, ThePortChooserAddsRemovesAndMutes) {
    openSong(3, "7");
    putHandlesInOrder({0, 1, 2});
    const std::vector<std::string> items{"  Port: 0, 1, 2, ", " Mute", " 0: dev0", " 1: dev1",
                                         " 2: dev2"};
    EXPECT_EQ(listTexts(portCombo), items);
    struct Case {
        const char* what;
        int row, item;
        std::string summary;
        std::vector<std::string> outputs; // the P column of rows 0 to 4
        std::size_t notesOff;             // All Notes Off messages sent
    };
    const Case cases[] = {
        {"the summary itself", 2, 0, "  Port: 0, 1, 2, ", {"O", "O", "O", "O", "O"}, 0},
        {"a device the track plays to", 2, 3, "  Port: 0, 2, ", {"O", "O", "O", "O", "O"}, 1},
        {"the same device again", 2, 3, "  Port: 0, 1, 2, ", {"O", "O", "O", "O", "O"}, 0},
        {"mute", 2, 1, "  Port: None", {"O", "O", "M", "O", "O"}, 3},
        {"a device for a muted track", 2, 4, "  Port: 2, ", {"O", "O", "O", "O", "O"}, 0},
        {"the last device taken away", 2, 4, "  Port: None", {"O", "O", "M", "O", "O"}, 1},
        {"the first row stands for all", 0, 2, "  Port: 1, 2, ", {"O", "O", "O", "O", "O"}, 16 * 3},
        {"mute on the first row", 0, 1, "  Port: None", {"M", "M", "M", "M", "M"}, 16 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectRow(c.row);
        log_.clear();
        pick(portCombo, c.item);
        EXPECT_EQ(textOf(portCombo), c.summary);
        std::vector<std::string> now = listTexts(portCombo);
        ASSERT_EQ(now.size(), items.size());
        EXPECT_EQ(now[0], c.summary);
        EXPECT_TRUE(std::equal(now.begin() + 1, now.end(), items.begin() + 1));
        EXPECT_EQ(selectionOf(portCombo, CB_GETCURSEL), 0);
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(column(r, 1), " " + c.outputs[static_cast<std::size_t>(r)]) << r;
        EXPECT_EQ(controller(123).size(), c.notesOff);
        for (int t = 0; t < 5; ++t)
            for (int k = track(t).portCount; k < kMaxPorts; ++k)
                EXPECT_EQ(track(t).ports[k], nullptr) << "places after the list stay 0";
    }
}

TEST_F(Overrides, ThePortSummaryFollowsTheHandlesOrder) {
    openSong(2, "3");
    putHandlesInOrder({1, 0});
    selectRow(1);
    pick(portCombo, 1);
    pick(portCombo, 2);
    pick(portCombo, 3);
    EXPECT_EQ(textOf(portCombo), "  Port: 1, 0, ");
    EXPECT_EQ(track(1).ports[0], midiPorts.handles[1]);
    EXPECT_EQ(track(1).portCount, 2);
}

TEST_F(Overrides, ASummaryNeverNamesADeviceThatDidNotOpen) {
    platform::UseTestMidiDevices({{"dev0"}, {"dev1", true}, {"dev2"}});
    writeProfile("Config", "MidiOutPorts", "7");
    ASSERT_NE(open({writeSong("overrides.mid", overrideSong())}), nullptr);
    ASSERT_FALSE(boxes_.boxes().empty()) << "the failed open was told";
    selectRow(1);
    EXPECT_EQ(textOf(portCombo), "  Port: 0, 2, ") << "the others play on";
}

TEST_F(Overrides, RetakeGivesTheSongsValuesBack) {
    openSong();
    // With no override active Retake only grays the item.
    EnableMenuItem(GetMenu(mainWindow), CMD_RETAKE_FILE_VALUES, MF_BYCOMMAND | MF_ENABLED);
    pu::UserMenuCommand(mainWindow, CMD_RETAKE_FILE_VALUES);
    pump();
    EXPECT_FALSE(retakeEnabled());
    EXPECT_TRUE(log_.withStatus(0xB0).empty());

    selectRow(1);
    pick(patchCombo, 20);
    drag(volumeScroll, 50);
    drag(panScroll, 9);
    selectRow(2);
    drag(volumeScroll, 70);
    pu::UserScroll(tempoScroll, SB_THUMBTRACK, 90);
    pu::UserScroll(tempoScroll, SB_ENDSCROLL, 0);
    pump();
    ASSERT_LT(songHeader->tempoEventCount, 0);
    selectRow(3);
    EXPECT_EQ(row(1), "  1\t O\t  1\t  8\t 49\t    9\t 21\tPiano");
    log_.clear();

    pu::UserMenuCommand(mainWindow, CMD_RETAKE_FILE_VALUES);
    pump();
    EXPECT_FALSE(retakeEnabled());
    EXPECT_TRUE(log_.withStatus(0xB0).empty() && log_.withStatus(0xC0).empty()) << "nothing sent";
    EXPECT_EQ(track(1).patchChanges, 2);
    EXPECT_EQ(track(1).volumeChanges, 2);
    EXPECT_EQ(track(1).panChanges, 2);
    EXPECT_GT(songHeader->tempoEventCount, 0);
    EXPECT_EQ(textOf(tempoText), "Tempo: 90");
    // The rows show the markers and the song's values again (before the
    // song has played, those the load found), and the last one rewritten
    // is selected with its details.
    EXPECT_EQ(row(1), "  1\t O\t  1\t  V\t  V\t    9\t  7(2)\tPiano");
    EXPECT_EQ(row(2).substr(0, 18), "  2\t O\t  V\t 64\t 69") << "the song sets no volume there";
    EXPECT_EQ(selectionOf(trackList, LB_GETCURSEL), 1);
    EXPECT_EQ(textOf(patchCombo), "   7 (A7): Patch 6");
    EXPECT_EQ(textOf(volumeText), "Vol: 90");
    EXPECT_EQ(GetScrollPos(volumeScroll, SB_CTL), 91);
    EXPECT_EQ(textOf(panText), "Pan: 40");
    EXPECT_EQ(GetScrollPos(panScroll, SB_CTL), 41);
}

TEST_F(Overrides, PlayedValuesAreCopiedIntoVisibleTracks) {
    openSong();
    selectRow(2);
    auto notify = [&](LPARAM value) {
        SendMessage(mainWindow, WM_COMMAND, NOTIFY_EVENT_SENT, value);
        pump();
    };
    // A pan of the selected track moves its label and thumb, not its row.
    const std::string before = row(2);
    notify(activity(0xB0, 2, 10, 99));
    EXPECT_EQ(track(2).pan, 99);
    EXPECT_EQ(textOf(panText), "Pan: 99");
    EXPECT_EQ(GetScrollPos(panScroll, SB_CTL), 100);
    EXPECT_EQ(row(2), before);
    // Another track's volume: stored, the labels stay.
    notify(activity(0xB0, 1, 7, 33));
    EXPECT_EQ(track(1).volume, 33);
    EXPECT_EQ(textOf(volumeText), "Vol: 126");
    // A program change only with Show Patch-Changes; then the row is selected.
    notify(activity(0xC0, 1, 44, 0));
    EXPECT_EQ(track(1).patch, 6);
    EXPECT_EQ(selectionOf(trackList, LB_GETCURSEL), 2);
    pu::UserMenuCommand(mainWindow, CMD_SHOW_PATCH_CHANGES);
    pump();
    notify(activity(0xC0, 1, 44, 0));
    EXPECT_EQ(track(1).patch, 44);
    EXPECT_EQ(selectionOf(trackList, LB_GETCURSEL), 1);
    EXPECT_EQ(textOf(patchCombo), "  45 (F5): Patch 44");
    // The caption row's track never gets a copy.
    notify(activity(0xB0, firstVisibleRow, 7, 1));
    EXPECT_NE(track(firstVisibleRow).volume, 1);

    // The user's value stays, even against a notification from before it.
    drag(volumeScroll, 21);
    notify(activity(0xB0, 1, 7, 90));
    EXPECT_EQ(track(1).volume, 20);
    EXPECT_EQ(textOf(volumeText), "Vol: 20");
}

// The recorder device writes what reached it to a file, which our own
// loader reads back.
class RecordedOverrides : public Overrides {
  protected:
    void SetUp() override {
        Overrides::SetUp();
        platform::DeviceSettings settings;
        settings.recorderFile = (dir_ / "recorded.mid").string();
        settings.midiApi = "none";
        platform::ConfigureMidiDevices(settings);
        for (UINT d = 0; d < midiOutGetNumDevs(); ++d) {
            MIDIOUTCAPS caps{};
            midiOutGetDevCaps(d, &caps, sizeof caps);
            if (std::string(caps.szPname) == "MIDI Recorder") recorder_ = static_cast<int>(d);
        }
        ASSERT_GE(recorder_, 0) << "no recorder device";
        writeProfile("Config", "MidiOutPorts", std::to_string(1 << recorder_));
        ASSERT_NE(open({writeSong("overrides.mid", overrideSong())}), nullptr);
    }
    // Closes the window and the devices, then loads the recording: its
    // channel messages in order, without the notes-off and controller
    // resets of Stop and of closing.
    std::vector<SeqEvent> recording() {
        closeWindow();
        RecordingPresenter quiet;
        loadSongFromFile(nullptr, (dir_ / "recorded.mid").string().c_str());
        std::vector<SeqEvent> out;
        for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i) {
            const SeqEvent& e = songHeader->eventList[i];
            if (e.status == 0xFF || ((e.status & 0xF0) == 0xB0 && e.data1 >= 120)) continue;
            out.push_back(e);
        }
        return out;
    }
    int recorder_ = -1;
};

TEST_F(RecordedOverrides, PlaybackSendsTheUsersValuesUntilRetake) {
    selectRow(1);
    pick(channelCombo, 3);
    pick(patchCombo, 20);
    drag(volumeScroll, 51);
    drag(panScroll, 11);
    selectRow(2);
    pick(portCombo, 1);
    start();
    run(1000); // the piano's values at 0 s have played, those at 2 s not yet
    pu::UserMenuCommand(mainWindow, CMD_RETAKE_FILE_VALUES);
    pump();
    // The displays show the values the song has set so far.
    EXPECT_EQ(column(1, 6), "  6(2)");
    EXPECT_EQ(selectionOf(trackList, LB_GETCURSEL), 1);
    EXPECT_EQ(textOf(patchCombo), "   6 (A6): Patch 5");
    EXPECT_EQ(textOf(volumeText), "Vol: 100");
    EXPECT_EQ(textOf(panText), "Pan: 30");
    run(5000);

    std::vector<std::vector<int>> programs, volumes, pans;
    int pianoNotes = 0, drumNotes = 0;
    for (const SeqEvent& e : recording()) {
        const int type = e.status & 0xF0;
        if (type == 0xC0) programs.push_back({e.status, e.data1});
        if (type == 0xB0 && e.data1 == 7) volumes.push_back({e.status, e.data2});
        if (type == 0xB0 && e.data1 == 10) pans.push_back({e.status, e.data2});
        if (type == 0x90 && e.data1 >= 60 && e.data1 < 60 + kNotes) {
            ++pianoNotes;
            EXPECT_EQ(e.status, 0x92) << "every piano note moved to channel 3";
        }
        EXPECT_NE(e.data1, 40) << "the muted bass sent nothing";
        if (e.status == 0x99) ++drumNotes;
    }
    // The user's value at once, then the song's first one replaced, then
    // after Retake the song's own again.
    using Sent = std::vector<std::vector<int>>;
    EXPECT_EQ(programs, (Sent{{0xC2, 20}, {0xC2, 20}, {0xC2, 6}}));
    EXPECT_EQ(volumes, (Sent{{0xB2, 50}, {0xB2, 50}, {0xB2, 90}}));
    EXPECT_EQ(pans, (Sent{{0xB2, 10}, {0xB2, 10}, {0xB2, 40}}));
    EXPECT_EQ(pianoNotes, kNotes);
    EXPECT_EQ(drumNotes, 1);
}

TEST_F(RecordedOverrides, AChannelChangedWhilePlayingCarriesTheTracksSound) {
    selectRow(1);
    drag(panScroll, 11); // the user's pan 10
    start();
    run(1000); // the piano's program 5, volume 100 and pan have played on channel 1
    pick(channelCombo, 3);
    run(1000);

    // On channel 3, before its first note: the program, the volume and the
    // user's pan, as chase would send them.
    std::vector<std::vector<int>> before;
    for (const SeqEvent& e : recording()) {
        if (e.status == 0x92) break;
        if (e.status == 0xC2 || e.status == 0xB2) before.push_back({e.status, e.data1, e.data2});
    }
    EXPECT_EQ(before,
              (std::vector<std::vector<int>>{{0xC2, 5, 0}, {0xB2, 7, 100}, {0xB2, 10, 10}}));
}

} // namespace
