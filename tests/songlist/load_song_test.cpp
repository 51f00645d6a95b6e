// The song load sequence with the song list, the title and the track table:
// loads that succeed, files that are missing or not songs, and the fallback
// to the previous song.
#include "platform/user/message_box.h"
#include "song/smf_builder.h"
#include "song/song_blocks.h"
#include "song/song_header.h"
#include "songlist/file_selection.h"
#include "songlist/load_song.h"
#include "songlist/song_list.h"
#include "support/files.h"
#include "support/playback.h"
#include "support/presenters.h"
#include "support/view_controls.h"
#include "trackview/track_list.h"
#include "transport/ports.h"
#include "transport/transport_screen.h"

#include <gtest/gtest.h>

#include <filesystem>

using smf::operator+;
using testviews::itemsOf;
using testviews::selectionOf;
using testviews::textOf;
namespace fs = std::filesystem;

namespace {

// Needs at least one track, since the first is filled in unconditionally, and at most 16, as a
// higher index would turn the program change into another status. Each further track gets its own
// channel, which makes the rows of the track table differ.
smf::Bytes songWithTracks(int tracks) {
    std::vector<smf::Track> list(tracks);
    list[0].tempo(0, 500000).event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    for (int i = 1; i < tracks; ++i)
        list[i].event(0, {static_cast<std::uint8_t>(0xC0 + i), 5}).end(48);
    return smf::file(1, 96, list);
}

// A load changes the working directory and process-wide state such as the current path, the song
// directory and the song blocks. The fixture resets these around each test, so that no test finds
// a previous song left by another.
class LoadSong : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::current_path();
        fs::create_directories(dir / "songs");
        good = write("songs/good.mid", songWithTracks(3));
        other = write("other.mid", songWithTracks(2));
        bad = write("songs/bad.mid", smf::bytes("this is no song"));
        currentSongPath.clear();
        songDir.clear();
        HMENU menu = CreateMenu();
        // Starts grayed, so a test can see that a successful load enables it.
        AppendMenu(menu, MF_STRING | MF_GRAYED, CMD_SAVE_LIST_AS, "Save Song-List &As");
        SetMenu(controls.window(), menu);
    }
    void TearDown() override {
        // Loads move into the song's directory, which lies in the temporary directory that goes
        // away with the fixture.
        fs::current_path(home);
        currentSongPath.clear();
        // The header points into the blocks released below, so its pointers are cleared first and
        // the next test finds none that dangle. The header itself may not exist if nothing was
        // loaded.
        if (songHeader) {
            songHeader->eventList = nullptr;
            songHeader->trackTable = nullptr;
            songHeader->fileBuffer = nullptr;
            songHeader->trackCount = 0;
        }
        for (SongBlock* block : {&fileBufferBlock, &trackTableBlock, &eventListBlock})
            releaseBlock(*block);
    }
    std::string write(const char* name, const smf::Bytes& bytes) {
        EXPECT_TRUE(testsupport::writeFile(dir / name, bytes));
        return (dir / name).string();
    }
    int load(const std::string& path) { return loadSong(controls.window(), path.c_str()); }
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const MessageBoxRecord& box : boxes.boxes())
            texts.push_back(box.text);
        return texts;
    }
    // The track table shows exactly the loaded song's tracks.
    void expectRowsMatchTheSong() {
        // Without a track table the list has to be empty, so the same check serves after a load
        // that left no song.
        const int count = songHeader && songHeader->trackTable ? songHeader->trackCount : 0;
        const auto rows = itemsOf(trackList);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            char row[kRowBufferSize];
            // Expected rows come from the program's own formatter and the present track records.
            // The check is therefore about rows being up to date, not about their wording.
            formatTrackRowText(songHeader->trackTable[i], i, row, sizeof row);
            EXPECT_EQ(rows[i], row);
        }
    }

    fs::path home;
    testsupport::TempDir dir{"quarn-load-song"};
    std::string good, other, bad;
    testviews::ViewControls controls;
    testrig::Rig rig{1};
    RecordingPresenter boxes;
};

} // namespace

TEST_F(LoadSong, ASongBecomesCurrentInTheListTitleAndTrackTable) {
    EXPECT_EQ(load(good), 0);
    EXPECT_EQ(currentSongPath, good);
    EXPECT_EQ(itemsOf(songList), std::vector<std::string>{good});
    EXPECT_EQ(selectionOf(songList), 0);
    EXPECT_EQ(textOf(controls.window()), "QUARN - [" + good + "]");
    EXPECT_EQ(fs::current_path(), dir / "songs");
    EXPECT_EQ(songDir, (dir / "songs").string());
    EXPECT_EQ(GetMenuState(GetMenu(controls.window()), CMD_SAVE_LIST_AS, MF_BYCOMMAND) & MF_GRAYED,
              0u);
    ASSERT_NE(songHeader->eventList, nullptr);
    ASSERT_EQ(songHeader->trackCount, 3);
    expectRowsMatchTheSong();
    EXPECT_EQ(selectionOf(trackList), 0);
    EXPECT_EQ(textOf(positionText), "Bar: 1:1 Beat: 1");
    EXPECT_TRUE(boxes.boxes().empty());

    // Again, and by a relative path from another directory: the same entry.
    EXPECT_EQ(load(other), 0);
    // The path below is relative to this directory and has a dot and a doubled slash. It must come
    // out as the stored absolute path, or the list would gain a second entry for the same file.
    fs::current_path(dir.path());
    EXPECT_EQ(load("./songs//good.mid"), 0);
    EXPECT_EQ(itemsOf(songList), (std::vector<std::string>{good, other}));
    EXPECT_EQ(selectionOf(songList), 0);
}

// Wired as in the program, the ports given to the new song's tracks during
// the build do not draw the track table: the load draws it once, after the
// event list is complete, with the song's beats.
int playbackRedraws = 0;

TEST_F(LoadSong, TheTrackTableIsDrawnOnceAfterTheEventList) {
    // The callback captures nothing, so its counter lives at namespace scope. It redraws as well
    // as counts, the way the program's own wiring would.
    setTransportScreen({.tracksChanged = [] {
        ++playbackRedraws;
        RefreshTrackList();
    }});
    EXPECT_EQ(load(good), 0);
    EXPECT_EQ(playbackRedraws, 0);
    ASSERT_EQ(songHeader->trackCount, 3);
    // The last event is at tick 96, which gives 96 / 96 + 1 = 2 beats. The rows compared next must
    // show that number, which is known only once the event list has been built.
    EXPECT_EQ(songHeader->trackTable[0].beats, songHeader->songLength / 96 + 1);
    expectRowsMatchTheSong();
    // A change of ports afterwards does draw it.
    AssignPortsToTracks();
    EXPECT_EQ(playbackRedraws, 1);
    // The wiring is global, so it is taken off again before the views it redraws are gone.
    setTransportScreen({});
}

TEST_F(LoadSong, AMissingFileChangesNothing) {
    ASSERT_EQ(load(good), 0);
    // Kept for comparison: a file that cannot be opened must leave the loaded song as it is, not
    // drop it and load it again.
    const auto rows = itemsOf(trackList);
    EXPECT_EQ(load((dir / "songs" / "gone.mid").string()), -1);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(currentSongPath, good);
    EXPECT_EQ(itemsOf(songList), std::vector<std::string>{good});
    EXPECT_EQ(itemsOf(trackList), rows);
    EXPECT_NE(songHeader->eventList, nullptr);
    // A folder is no song file either.
    EXPECT_EQ(load((dir / "songs").string()), -1);
    EXPECT_EQ(currentSongPath, good);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LoadSong, APathWithBlanksIsOneSong) {
    fs::create_directories(dir / "my songs");
    const std::string spaced = write("my songs/a song.mid", songWithTracks(2));
    EXPECT_EQ(load(spaced), 0);
    EXPECT_EQ(itemsOf(songList), std::vector<std::string>{spaced});
    EXPECT_EQ(currentSongPath, spaced);
    EXPECT_EQ(fs::current_path(), dir / "my songs");
}

TEST_F(LoadSong, TheCursorIsTheArrowAgainAfterEveryLoad) {
    const auto arrow = reinterpret_cast<std::uintptr_t>(IDC_ARROW);
    // Three ways out of a load: success, a rejected file that brings the previous song back
    // through a second load, and a file that cannot be opened. The order matters, as the second
    // needs the first to have set a current song.
    for (const std::string& path : {good, bad, (dir / "none.mid").string()}) {
        // Sets a known cursor each round, so an hourglass left by one path does not count against
        // the next.
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        load(path); // shows the hourglass while it reads the file
        EXPECT_EQ(platform::user::CursorName(GetCursor()), arrow) << path;
    }
}

TEST_F(LoadSong, AFileThatIsNoSongLeavesTheListAndThePreviousSongIsLoadedAgain) {
    ASSERT_EQ(load(good), 0);
    // Puts the entries in the list without loading them, so the current song is still the good one
    // when the bad one fails.
    appendSong(songList, bad.c_str());
    appendSong(songList, other.c_str());
    SendMessage(songList, LB_SETCURSEL, 1, 0); // the user picked the bad entry
    // The result speaks for the file asked for, so it is -1 although a song is loaded again
    // afterwards. Only the bad file adds a message; the reload is silent.
    EXPECT_EQ(load(bad), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{bad + "\n is Not a MIDI-File !"});
    EXPECT_EQ(itemsOf(songList), (std::vector<std::string>{good, other}));
    EXPECT_EQ(selectionOf(songList), 0); // the previous song, loaded again
    EXPECT_EQ(currentSongPath, good);
    EXPECT_EQ(textOf(controls.window()), "QUARN - [" + good + "]");
    ASSERT_NE(songHeader->eventList, nullptr);
    EXPECT_EQ(songHeader->trackCount, 3);
    expectRowsMatchTheSong();
}

TEST_F(LoadSong, OnlyASuccessfulLoadSetsTheCurrentSong) {
    // The first load of a run fails: there is nothing to fall back on.
    EXPECT_EQ(load(bad), -1);
    EXPECT_EQ(currentSongPath, "");
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_TRUE(itemsOf(songList).empty());
    // The header record exists after a failed load; the null event list is what says that there is
    // no song.
    EXPECT_EQ(songHeader->eventList, nullptr);
    EXPECT_TRUE(itemsOf(trackList).empty());
    EXPECT_EQ(load((dir / "none.mid").string()), -1);
    EXPECT_EQ(currentSongPath, "");
}

TEST_F(LoadSong, WhenThePreviousSongFailsTooNothingIsLoadedAndTheTableIsEmpty) {
    struct Case {
        const char* what;
        bool removeIt; // else it is overwritten with what is no song
        // The bad file always accounts for one. A removed previous song is passed over silently,
        // while a damaged one adds its own message.
        std::size_t messages;
    };
    for (Case c :
         {Case{"previous song removed", true, 1}, Case{"previous song damaged", false, 2}}) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // The round before removed or overwrote this file, so it is written anew.
        write("songs/good.mid", songWithTracks(3));
        ASSERT_EQ(load(good), 0);
        // Selects a row that is about to vanish, so that a selection or channel display left over
        // from the old song would be noticed.
        SendMessage(trackList, LB_SETCURSEL, 2, 0);
        if (c.removeIt)
            fs::remove(good);
        else
            write("songs/good.mid", smf::bytes("no longer a song"));
        EXPECT_EQ(load(bad), -1);
        // One fallback at most: each file says what is wrong with it once.
        EXPECT_EQ(messages().size(), c.messages);
        EXPECT_EQ(songHeader->eventList, nullptr);
        EXPECT_EQ(songHeader->trackCount, 0);
        EXPECT_TRUE(itemsOf(trackList).empty());
        EXPECT_EQ(selectedTrack(), -1);
        EXPECT_EQ(textOf(channelCombo), "  No Channel");
        EXPECT_EQ(textOf(controls.window()), "QUARN - [Untitled]");
        // The path stays although nothing is loaded, because a failed load does not clear it. The
        // title and the empty table show the real state.
        EXPECT_EQ(currentSongPath, good);
        // Empties the list so that the next case does not start with this one's entries.
        SendMessage(songList, LB_RESETCONTENT, 0, 0);
    }
}

TEST_F(LoadSong, TheCurrentSongThatBecameUnusableIsNotItsOwnFallback) {
    ASSERT_EQ(load(good), 0);
    write("songs/good.mid", smf::bytes("no longer a song"));
    EXPECT_EQ(load(good), -1);
    // The file asked for is also the current song. Falling back on it would fail the same way and
    // show the message a second time.
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_TRUE(itemsOf(songList).empty());
    EXPECT_EQ(songHeader->eventList, nullptr);
    EXPECT_TRUE(itemsOf(trackList).empty());
}

TEST_F(LoadSong, ASongAcceptedWithDamagedTracksIsNoFallbackTarget) {
    ASSERT_EQ(load(good), 0);
    // Two tracks declared; the second claims more bytes than the file holds.
    smf::Track first;
    first.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    // The second chunk declares 1000 bytes and has 5, which leaves one usable track out of two and
    // brings up the question.
    const std::string damaged =
        write("damaged.mid", smf::header(1, 2, 96) + smf::chunk("MTrk", first.data()) +
                                 smf::chunk("MTrk", 1000, smf::bytes("short")));
    boxes.scriptAnswer(IDYES);
    EXPECT_EQ(load(damaged), 0);
    // The damaged song is loaded, listed and selected, yet the current path still names the good
    // one. A later load that fails therefore returns to a song that loads without a question.
    EXPECT_EQ(currentSongPath, good);
    EXPECT_EQ(itemsOf(songList), (std::vector<std::string>{good, damaged}));
    EXPECT_EQ(selectionOf(songList), 1);
    EXPECT_NE(songHeader->eventList, nullptr);
    EXPECT_EQ(songHeader->trackCount, 1);
    expectRowsMatchTheSong();
}

TEST(SongPaths, DirectoryOfAPath) {
    struct Case {
        const char* path;
        const char* directory;
    };
    // The root keeps its slash, since cutting it would leave the empty string that stands for a
    // bare file name. Doubled slashes before the name are dropped together.
    for (Case c : {Case{"/midi/song.mid", "/midi"}, Case{"/song.mid", "/"}, Case{"song.mid", ""},
                   Case{"/a b/c d.mid", "/a b"}, Case{"/midi//song.mid", "/midi"}}) {
        EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    }
}
