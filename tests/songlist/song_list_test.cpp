// The play list on the main window, through the real dispatch and the
// virtual clock: stepping with Next and Back, the wait between songs,
// selecting entries, song-list files, the file dialogs and dropped files.
#include "app/handoff.h"
#include "app/handoff_sender.h"
#include "app/main_window_fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/user/common_dialog.h"
#include "songlist/file_selection.h"
#include "songlist/load_song.h"
#include "songlist/song_list.h"
#include "support/presenters.h"
#include "transport/transport.h"

namespace {

namespace fs = std::filesystem;
namespace pu = platform::user;
using Strings = std::vector<std::string>;
using smf::operator+;
using namespace std::string_literals;

class SongListTest : public apptest::MainWindowTest {
  protected:
    void TearDown() override {
        MainWindowTest::TearDown();
        loadedSongPath.clear();
        songListPath.clear();
        listDir.clear();
        songDir.clear();
        songDelay = 0;
        delayPending = 0;
    }

    // Songs of `notes` quarter notes (half a second each) in the test folder.
    Strings songs(const Strings& names, int notes = 2) {
        Strings paths;
        for (const std::string& name : names)
            paths.push_back(writeSong(name, apptest::songOfNotes(notes)));
        return paths;
    }

    void command(UINT id, LPARAM lParam = 0) {
        SendMessage(mainWindow, WM_COMMAND, id, lParam);
        pump();
    }
    void click(HWND button) {
        pu::UserClickButton(button);
        pump();
    }
    void clickEntry(int index) {
        pu::UserClickListRow(songList, index);
        pump();
    }

    int selected() { return static_cast<int>(SendMessage(songList, LB_GETCURSEL, 0, 0)); }
    bool playing() { return textOf(startButton) == "Stop"; }
    bool enabled(UINT id) {
        return !(GetMenuState(GetMenu(mainWindow), id, MF_BYCOMMAND) & MF_GRAYED);
    }
    std::string writeText(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        testsupport::writeFile(path, text);
        return path.string();
    }
    std::string lastBoxText() { return boxes_.boxes().empty() ? "" : boxes_.boxes().back().text; }

    pu::ScriptedFileDialogs dialogs_;
};

// --- Stepping through the list ---

TEST_F(SongListTest, NextAndBackWrapAroundAndLoadTheEntry) {
    const Strings list = songs({"a.mid", "b.mid", "c.mid"});
    ASSERT_NE(open(list), nullptr);
    ASSERT_EQ(loadedSongPath, list[0]);
    struct Step {
        const char* action;
        int entry;
    };
    for (Step step : {Step{"next", 1}, Step{"next", 2}, Step{"next", 0}, Step{"back", 2},
                      Step{"back", 1}, Step{"system next at 0,0", 2}, Step{"system back", 1}}) {
        const std::string action = step.action;
        if (action == "next") click(nextButton);
        if (action == "back") click(backButton);
        if (action == "system next at 0,0") pu::UserSystemCommand(mainWindow, CMD_NEXT, 0, 0);
        if (action == "system back") pu::UserSystemCommand(mainWindow, CMD_BACK, 10, 10);
        pump();
        EXPECT_EQ(selected(), step.entry) << action;
        EXPECT_EQ(loadedSongPath, list[static_cast<std::size_t>(step.entry)]) << action;
    }
    SendMessage(songList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    click(nextButton);
    EXPECT_EQ(selected(), 0) << "Next without a selection takes the first entry";
    EXPECT_EQ(loadedSongPath, list[0]);
}

TEST_F(SongListTest, TheSongEndWaitsTheDelayBeforeTheNextSong) {
    writeProfile("Options", "Looping", "2");
    struct Case {
        int delay;        // the dialog's position: a wait of delay - 1 seconds
        DWORD stillFirst; // ms after Start at which the first song still holds
        DWORD next;       // ms after Start by which the second one plays
    };
    for (Case c : {Case{1, 900, 1300}, Case{3, 2800, 3300}}) {
        writeProfile("Config", "Delay", std::to_string(c.delay));
        const Strings list = songs({"a.mid", "b.mid"});
        ASSERT_NE(open(list), nullptr);
        click(startButton);
        run(c.stillFirst);
        EXPECT_EQ(loadedSongPath, list[0]) << c.delay;
        run(c.next - c.stillFirst);
        EXPECT_EQ(loadedSongPath, list[1]) << c.delay;
        EXPECT_TRUE(playing()) << c.delay;
        closeWindow();
    }
}

TEST_F(SongListTest, NextDuringTheWaitMovesOnAtOnceAndOnlyOnce) {
    writeProfile("Options", "Looping", "2");
    writeProfile("Config", "Delay", "3");
    const Strings list = {songs({"a.mid"})[0], songs({"long.mid"}, 16)[0], songs({"c.mid"})[0]};
    ASSERT_NE(open(list), nullptr);
    click(startButton);
    run(1500);
    ASSERT_EQ(delayPending, 1);
    click(nextButton);
    EXPECT_EQ(loadedSongPath, list[1]);
    EXPECT_EQ(delayPending, 0);
    run(3000); // past the end of the cut wait: no second step
    EXPECT_EQ(loadedSongPath, list[1]);
    EXPECT_TRUE(playing());
}

// With Loop Song-List an entry whose file has gone is stepped over when the
// wait ends: the next song that is there plays, the entry stays, and the
// title says what was stepped over. With no song of the list there at all
// the title says so and playback stops.
TEST_F(SongListTest, TheLoopStepsOverASongThatIsGone) {
    writeProfile("Options", "Looping", "2");
    writeProfile("Config", "Delay", "3");
    const Strings list = songs({"a.mid", "gone.mid", "b.mid"});
    ASSERT_NE(open(list), nullptr);
    fs::remove(list[1]);
    click(startButton);
    run(2800); // a ends after 1 s, then the wait of 2 s
    EXPECT_EQ(loadedSongPath, list[0]);
    run(500);
    EXPECT_EQ(loadedSongPath, list[2]);
    EXPECT_EQ(selected(), 2);
    EXPECT_TRUE(playing());
    EXPECT_EQ(listTexts(songList), list);
    EXPECT_EQ(textOf(mainWindow), "QUARN - [" + list[2] + "] - not found: " + list[1]);
    EXPECT_TRUE(boxes_.boxes().empty()) << lastBoxText();

    command(CMD_CLEAR_ALL);
    SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>(list[1].c_str()));
    run(20000);
    EXPECT_FALSE(playing());
    EXPECT_EQ(loadedSongPath, list[2]);
    EXPECT_EQ(textOf(mainWindow), "QUARN - [" + list[2] + "] - no song of the list can be found");
    EXPECT_TRUE(boxes_.boxes().empty()) << lastBoxText();
}

// A Stop during the wait ends it: with the delay then at 0 s, the next song
// end still moves on.
TEST_F(SongListTest, AStopDuringTheWaitEndsIt) {
    writeProfile("Options", "Looping", "2");
    writeProfile("Config", "Delay", "3");
    const Strings list = songs({"a.mid", "b.mid"});
    ASSERT_NE(open(list), nullptr);
    click(startButton);
    run(1500);
    ASSERT_EQ(delayPending, 1);
    click(startButton); // Stop
    EXPECT_EQ(delayPending, 0);
    run(3000);
    EXPECT_EQ(loadedSongPath, list[0]) << "the stopped wait never ends in a step";
    songDelay = 1;
    click(startButton);
    run(1300);
    EXPECT_EQ(loadedSongPath, list[1]);
}

// The system menu's Next is the user's: it never waits the delay, also
// when chosen with the pointer at the screen's corner.
TEST_F(SongListTest, TheSystemMenusNextNeverWaits) {
    writeProfile("Config", "Delay", "5");
    const Strings list = songs({"a.mid", "b.mid"});
    ASSERT_NE(open(list), nullptr);
    pu::UserSystemCommand(mainWindow, CMD_NEXT, 0, 0);
    pump();
    EXPECT_EQ(loadedSongPath, list[1]);
    EXPECT_EQ(delayPending, 0);
}

// --- Selecting entries ---

TEST_F(SongListTest, SelectingAnEntryLoadsItAndPlaysOn) {
    const Strings list = songs({"a.mid", "b.mid"}, 8);
    const std::string missing = (dir_ / "gone.mid").string();
    ASSERT_NE(open({list[0], list[1], missing}), nullptr);
    click(startButton);
    run(600);
    const std::uint32_t reached = songHeader->eventIndex;
    ASSERT_GT(reached, 0u);
    clickEntry(0); // the loaded song: not loaded again, plays on from where it was
    EXPECT_TRUE(playing());
    EXPECT_GE(songHeader->eventIndex, reached);
    clickEntry(2); // a missing file: nothing loads, the song plays on
    EXPECT_EQ(loadedSongPath, list[0]);
    EXPECT_TRUE(playing());
    clickEntry(1);
    EXPECT_EQ(loadedSongPath, list[1]);
    EXPECT_TRUE(playing());
    EXPECT_EQ(textOf(mainWindow), "QUARN - [" + list[1] + "]");
}

// After a Yes to damaged tracks the previous song is still the fallback
// (currentSongPath); selecting that previous song must load it again.
TEST_F(SongListTest, SelectingTheSongBeforeADamagedOneLoadsIt) {
    const std::string good = songs({"good.mid"})[0];
    smf::Track first;
    first.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    const std::string damaged =
        writeSong("damaged.mid", smf::header(1, 2, 96) + smf::chunk("MTrk", first.data()) +
                                     smf::chunk("MTrk", 1000, smf::bytes("short")));
    ASSERT_NE(open({good, damaged}), nullptr);
    boxes_.scriptAnswer(IDYES);
    clickEntry(1);
    ASSERT_EQ(loadedSongPath, damaged);
    ASSERT_EQ(currentSongPath, good);
    clickEntry(0);
    EXPECT_EQ(loadedSongPath, good);
    EXPECT_EQ(songHeader->trackCount, 2);
}

TEST_F(SongListTest, ClearingEntries) {
    const Strings five = {"/m/1.mid", "/m/2.mid", "/m/3.mid", "/m/4.mid", "/m/5.mid"};
    struct Case {
        UINT command;
        int selection;
        Strings left;
        int selectedAfter;
    };
    for (const Case& c :
         {Case{CMD_CLEAR_SONG, 2, {five[0], five[1], five[3], five[4]}, -1},
          Case{CMD_CLEAR_SONG, -1, five, -1}, Case{CMD_CLEAR_ALL, 1, {}, -1},
          Case{CMD_CLEAR_OTHERS, 2, {five[2]}, 0}, Case{CMD_CLEAR_OTHERS, -1, {five[0]}, 0}}) {
        if (!mainWindow) {
            ASSERT_NE(open(), nullptr);
        }
        SendMessage(songList, LB_RESETCONTENT, 0, 0);
        for (const std::string& entry : five)
            SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(entry.c_str()));
        SendMessage(songList, LB_SETCURSEL, static_cast<WPARAM>(c.selection), 0);
        command(c.command);
        EXPECT_EQ(listTexts(songList), c.left) << c.command << " " << c.selection;
        EXPECT_EQ(selected(), c.selectedAfter) << c.command << " " << c.selection;
    }
}

// --- Song-list files ---

TEST_F(SongListTest, ReadingSongListFiles) {
    const std::string d = dir_.path().string();
    struct Case {
        const char* name;
        std::string text;
        Strings entries;
    };
    for (const Case& c : {
             Case{"crlf.sls", "/m/a.mid\r\n/m/b.mid\r\n", {"/m/a.mid", "/m/b.mid"}},
             Case{"lf.sls", "/m/a.mid\n/m/b.mid", {"/m/a.mid", "/m/b.mid"}},
             Case{"gaps.sls",
                  "\r\n/m/a.mid\r\n\r\n  \r\n\n/m/b.mid\r\n \t\n/m/c.mid",
                  {"/m/a.mid", "/m/b.mid", "/m/c.mid"}},
             Case{"LOUD.SLS", "/m/a.mid\r\n", {"/m/a.mid"}},
             Case{"twice.sls", "/m/a.mid\n/m/a.mid\n/m/b.mid\n", {"/m/a.mid", "/m/b.mid"}},
             Case{"lists/rel.sls",
                  "sub/x y.mid\r\n./z.mid\r\n",
                  {d + "/lists/sub/x y.mid", d + "/lists/z.mid"}},
             Case{"empty.sls", "", {}},
         }) {
        if (!mainWindow) {
            ASSERT_NE(open(), nullptr);
        }
        SendMessage(songList, LB_RESETCONTENT, 0, 0);
        const std::string path = writeText(c.name, c.text);
        dialogs_.answer({path});
        command(CMD_LOAD_LIST);
        EXPECT_EQ(listTexts(songList), c.entries) << c.name;
        EXPECT_EQ(songListPath, path) << c.name;
        EXPECT_TRUE(enabled(CMD_SAVE_LIST)) << c.name;
        EXPECT_TRUE(boxes_.boxes().empty()) << c.name << ": " << lastBoxText();
    }
    const pu::FileDialogRequest& request = dialogs_.requests().back();
    EXPECT_EQ(request.filterIndex, 3) << "Song-List Files";
    EXPECT_FALSE(request.multiple);
    EXPECT_EQ(request.initialDir, d + "/lists") << "the folder of the list opened before";
    EXPECT_EQ(readProfile("Config", "LastListPath"), d);
}

// A list file opened and saved at once is written back as it was: relative
// entries stay relative, every entry is kept (also past the 32000 bytes of
// old), line ends become CR LF, and lines that name no file go.
TEST_F(SongListTest, AListFileSavedAtOnceKeepsItsEntriesAsTheyWereWritten) {
    const std::string d = dir_.path().string();
    std::string many, manyEntries;
    Strings manyPaths;
    for (int i = 1; i <= 2900; ++i) { // 31 900 bytes
        char name[32];
        std::snprintf(name, sizeof name, "s%04d.mid", i);
        many += std::string(name) + "\r\n";
        manyPaths.push_back(d + "/lists/" + name);
    }
    struct Case {
        const char* name;
        std::string text;
        Strings entries;
        std::string saved; // empty: as it was read
    };
    for (const Case& c : {
             Case{"relative",
                  "sub/x y.mid\r\n./z.mid\r\n../up.mid\r\n",
                  {d + "/lists/sub/x y.mid", d + "/lists/z.mid", d + "/lists/../up.mid"},
                  ""},
             Case{"absolute", "/m/a.mid\r\n/m/b c.mid\r\n", {"/m/a.mid", "/m/b c.mid"}, ""},
             Case{"line ends",
                  "/m/a.mid\n/m/b.mid\r/m/c.mid\r\n\r\n/m/d.mid",
                  {"/m/a.mid", "/m/b.mid", "/m/c.mid", "/m/d.mid"},
                  "/m/a.mid\r\n/m/b.mid\r\n/m/c.mid\r\n/m/d.mid\r\n"},
             Case{"a NUL names no file",
                  "/m/a.mid\r\n/m/b.mid\0/etc/passwd\r\n\0\r\n/m/c.mid\r\n"s,
                  {"/m/a.mid", "/m/c.mid"},
                  "/m/a.mid\r\n/m/c.mid\r\n"},
             Case{"over the old bound", many, manyPaths, ""},
         }) {
        if (!mainWindow) {
            ASSERT_NE(open(), nullptr);
        }
        command(CMD_CLEAR_ALL);
        boxes_.clear();
        const std::string path = writeText("lists/list.sls", c.text);
        dialogs_.answer({path});
        command(CMD_LOAD_LIST);
        EXPECT_EQ(listTexts(songList), c.entries) << c.name;
        command(CMD_SAVE_LIST);
        EXPECT_TRUE(boxes_.boxes().empty()) << c.name << ": " << lastBoxText();
        EXPECT_EQ(testsupport::readFile(path), c.saved.empty() ? c.text : c.saved) << c.name;
    }
}

// Whatever the list holds, the file Quarn writes reads back as that list,
// wherever it is saved.
TEST_F(SongListTest, EverySavedListReadsBackWhole) {
    const std::string d = dir_.path().string();
    const std::string relative = writeText("lists/rel.sls", "sub/a.mid\r\n../b.mid\r\n");
    ASSERT_NE(open(), nullptr);
    dialogs_.answer({relative});
    command(CMD_LOAD_LIST);
    for (const std::string& odd : Strings{
             "/x.mid", "/m/ leading and trailing blank ", "/m/tab\there.mid", "/m/caf\xC3\xA9.mid",
             "/m/latin\xE9.mid", "/m/#;=[x].mid", "/m/" + std::string(4000, 'l') + ".mid"})
        SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(odd.c_str()));
    const Strings entries = listTexts(songList);
    for (const std::string& target : {d + "/lists/same.sls", d + "/else/where/moved.sls"}) {
        fs::create_directories(fs::path(target).parent_path());
        dialogs_.answer({target});
        command(CMD_SAVE_LIST_AS);
        command(CMD_CLEAR_ALL);
        dialogs_.answer({target});
        command(CMD_LOAD_LIST);
        EXPECT_EQ(listTexts(songList), entries) << target;
    }
    EXPECT_TRUE(boxes_.boxes().empty()) << lastBoxText();
    // Relative where they were read, absolute elsewhere.
    EXPECT_EQ(testsupport::readFile(d + "/lists/same.sls").substr(0, 21),
              "sub/a.mid\r\n../b.mid\r\n");
    EXPECT_EQ(testsupport::readFile(d + "/else/where/moved.sls").substr(0, entries[0].size()),
              entries[0]);
}

TEST_F(SongListTest, ReadingAListAgainAddsNothingAndKeepsPlaying) {
    const Strings list = songs({"a.mid", "b.mid"}, 8);
    const std::string file = writeText("both.sls", list[0] + "\r\n" + list[1] + "\r\n");
    ASSERT_NE(open({list[0]}), nullptr);
    click(startButton);
    for (int i = 0; i < 2; ++i) {
        dialogs_.answer({file});
        command(CMD_LOAD_LIST);
        EXPECT_EQ(listTexts(songList), list);
        EXPECT_EQ(selected(), i == 0 ? 0 : 1) << "the entry of the last known line";
    }
    EXPECT_EQ(loadedSongPath, list[0]);
    EXPECT_TRUE(playing());
}

// A file that cannot be read is named with the reason and changes nothing:
// the Save target stays the list opened before.
TEST_F(SongListTest, AListFileThatCannotBeReadChangesNothing) {
    const std::string good = writeText("good.sls", "/m/a.mid\r\n");
    fs::create_directories(dir_ / "folder.sls");
    struct Case {
        std::string path;
        std::string message; // a part of it
    };
    for (const Case& c : {Case{writeText("jazz.txt", "/m/b.mid\r\n"), "This is no Song-List File "},
                          Case{writeText("big.sls", std::string((16 << 20) + 1, 'x')), "16 MiB"},
                          Case{(dir_ / "folder.sls").string(), "folder.sls"},
                          Case{(dir_ / "missing.sls").string(), "missing.sls"}}) {
        if (!mainWindow) {
            ASSERT_NE(open(), nullptr);
            EXPECT_FALSE(enabled(CMD_SAVE_LIST));
            dialogs_.answer({good});
            command(CMD_LOAD_LIST);
        }
        boxes_.clear();
        dialogs_.answer({c.path});
        command(CMD_LOAD_LIST);
        ASSERT_EQ(boxes_.boxes().size(), 1u) << c.path;
        EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << lastBoxText();
        EXPECT_EQ(boxes_.boxes().back().title, "ERROR");
        EXPECT_EQ(songListPath, good) << c.path;
        EXPECT_EQ(listTexts(songList), Strings{"/m/a.mid"}) << c.path;
    }
    SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>("/m/new.mid"));
    command(CMD_SAVE_LIST);
    EXPECT_EQ(testsupport::readFile(good), "/m/a.mid\r\n/m/new.mid\r\n");
    EXPECT_EQ(fs::file_size(dir_ / "big.sls"), (16u << 20) + 1);
}

TEST_F(SongListTest, SavingSongListFiles) {
    const Strings list = songs({"a.mid", "b.mid"});
    ASSERT_NE(open(list), nullptr);
    EXPECT_FALSE(enabled(CMD_SAVE_LIST));
    EXPECT_TRUE(enabled(CMD_SAVE_LIST_AS)) << "a song is loaded";
    dialogs_.answer({(dir_ / "rock").string()});
    command(CMD_SAVE_LIST_AS);
    const std::string rock = (dir_ / "rock.sls").string();
    EXPECT_EQ(testsupport::readFile(rock), list[0] + "\r\n" + list[1] + "\r\n");
    EXPECT_EQ(songListPath, rock);
    EXPECT_TRUE(enabled(CMD_SAVE_LIST));
    EXPECT_EQ(dialogs_.requests().back().filterIndex, 3);

    // Save As proposes the list's name; an existing file is replaced only
    // after a Yes (a No shows the dialog again, here cancelled).
    dialogs_.answer({rock});
    dialogs_.cancel();
    command(CMD_CLEAR_ALL);
    command(CMD_SAVE_LIST_AS);
    ASSERT_EQ(dialogs_.requests().size(), 3u);
    EXPECT_EQ(dialogs_.requests()[1].initialName, "rock.sls");
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_NE(lastBoxText().find(rock), std::string::npos);
    EXPECT_EQ(testsupport::readFile(rock).size(), 2 * (list[0].size() + 2));

    // An empty list is saved as an empty file.
    command(CMD_SAVE_LIST);
    EXPECT_TRUE(fs::exists(rock));
    EXPECT_EQ(testsupport::readFile(rock), "");

    // A list file that has gone meanwhile is not saved in silence.
    fs::remove(rock);
    boxes_.clear();
    command(CMD_SAVE_LIST);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_NE(lastBoxText().find(rock), std::string::npos);
    EXPECT_FALSE(fs::exists(rock));
}

// A list too long for a file is not written at all: a part of it would
// pass for the whole list.
TEST_F(SongListTest, AListLongerThanAFileHoldsIsNotWrittenInPart) {
    const std::string file = writeText("long.sls", "/m/old.mid\r\n");
    ASSERT_NE(open(), nullptr);
    dialogs_.answer({file});
    command(CMD_LOAD_LIST);
    const std::string entry = "/m/" + std::string(4000, 'n');
    for (int i = 0; i < 4200; ++i) { // 4200 x 4015 bytes: past 16 MiB
        const std::string text = entry + std::to_string(i) + ".mid";
        SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(text.c_str()));
    }
    command(CMD_SAVE_LIST);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(lastBoxText(), "Song List buffer overflow!");
    EXPECT_EQ(boxes_.boxes().back().title, "QUARN");
    EXPECT_EQ(testsupport::readFile(file), "/m/old.mid\r\n");
}

// Save As makes the folder of the list it saved the list folder: the
// song-list dialogs open there, and the name proposed there again is asked
// about before the file is replaced.
TEST_F(SongListTest, SaveAsMakesItsFolderTheListFolder) {
    ASSERT_NE(open(songs({"a.mid"})), nullptr);
    fs::create_directories(dir_ / "saved");
    const std::string folder = (dir_ / "saved").string();
    const std::string rock = folder + "/rock.sls";
    dialogs_.answer({rock});
    command(CMD_SAVE_LIST_AS);
    ASSERT_TRUE(fs::exists(rock));
    EXPECT_EQ(readProfile("Config", "LastListPath"), folder);
    dialogs_.cancel();
    command(CMD_LOAD_LIST);
    EXPECT_EQ(dialogs_.requests().back().initialDir, folder);

    dialogs_.answer({rock}); // Enter on the name proposed
    dialogs_.cancel();       // No to the question, then Cancel
    command(CMD_SAVE_LIST_AS);
    ASSERT_EQ(dialogs_.requests().size(), 4u);
    EXPECT_EQ(dialogs_.requests()[2].initialDir, folder);
    EXPECT_EQ(dialogs_.requests()[2].initialName, "rock.sls");
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_NE(lastBoxText().find(rock + " already exists."), std::string::npos) << lastBoxText();
}

// A write that fails is told, and the old file stays whole.
TEST_F(SongListTest, AFailedWriteKeepsTheOldList) {
    const std::string file = writeText("kept.sls", "/m/old.mid\r\n");
    ASSERT_NE(open(), nullptr);
    dialogs_.answer({file});
    command(CMD_LOAD_LIST);
    // A folder where the new file would be written first.
    fs::create_directories(dir_ / "kept.sls.tmp" / "in the way");
    command(CMD_CLEAR_ALL);
    command(CMD_SAVE_LIST);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_NE(lastBoxText().find(file), std::string::npos) << lastBoxText();
    EXPECT_EQ(testsupport::readFile(file), "/m/old.mid\r\n");
}

// --- The song dialog and dropped files ---

TEST_F(SongListTest, SongsChosenInTheDialogJoinTheList) {
    const Strings list = songs({"a.mid", "b b.mid", "c.mid"});
    ASSERT_NE(open(), nullptr);
    EXPECT_FALSE(enabled(CMD_SAVE_LIST_AS));
    dialogs_.answer(list);
    command(CMD_LOAD_SONGS);
    EXPECT_EQ(listTexts(songList), list);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(loadedSongPath, list[0]);
    EXPECT_TRUE(enabled(CMD_SAVE_LIST_AS));
    const pu::FileDialogRequest& first = dialogs_.requests().front();
    EXPECT_TRUE(first.multiple);
    EXPECT_EQ(first.filterIndex, 0);
    EXPECT_EQ(first.filters,
              (Strings{"MIDI Files  (*.Mid)", "Karaoke Files  (*.Kar)", "MIDI 0 Files  (*.Mi0)",
                       "Song-List Files  (*.Sls)", "All Files  (*.*)"}));
    EXPECT_EQ(first.patterns, (Strings{"*.mid", "*.kar", "*.mi0", "*.sls", "*.*"}));

    // Songs all listed already: nothing is added, the first of them plays;
    // the dialog opens in the loaded song's folder.
    dialogs_.answer({list[2], list[1]});
    command(CMD_LOAD_SONGS);
    EXPECT_EQ(listTexts(songList), list);
    EXPECT_EQ(loadedSongPath, list[2]);
    EXPECT_EQ(dialogs_.requests().back().initialDir, dir_.path().string());

    // One new song: appended after the others and loaded.
    const std::string d = songs({"d.mid"})[0];
    dialogs_.answer({d});
    command(CMD_LOAD_SONGS);
    EXPECT_EQ(listTexts(songList).back(), d);
    EXPECT_EQ(loadedSongPath, d);
}

// The song dialog offers song-list files too: one chosen there opens as a
// list, alone or among songs.
TEST_F(SongListTest, AListFileChosenInTheSongDialogOpensAsAList) {
    const Strings list = songs({"x.mid", "y.mid", "z.mid"});
    const std::string file = writeText("mine.sls", list[0] + "\r\n" + list[1] + "\r\n");
    ASSERT_NE(open(), nullptr);
    dialogs_.answer({file});
    command(CMD_LOAD_SONGS);
    EXPECT_EQ(listTexts(songList), (Strings{list[0], list[1]}));
    EXPECT_EQ(loadedSongPath, list[0]);
    EXPECT_TRUE(boxes_.boxes().empty()) << lastBoxText();

    command(CMD_CLEAR_ALL);
    dialogs_.answer({list[2], file});
    command(CMD_LOAD_SONGS);
    EXPECT_EQ(listTexts(songList), (Strings{list[2], list[0], list[1]}));
    EXPECT_EQ(loadedSongPath, list[2]);
    EXPECT_TRUE(boxes_.boxes().empty()) << lastBoxText();
}

TEST_F(SongListTest, ASelectionTooLongForTheBufferIsAnErrorNotACutPath) {
    ASSERT_NE(open(), nullptr);
    Strings many;
    for (int i = 0; i < 200; ++i)
        many.push_back("/m/" + std::string(200, 'a') + std::to_string(i) + ".mid");
    dialogs_.answer(many);
    command(CMD_LOAD_SONGS);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(lastBoxText(), "File-Open-Dialog-Error No: 0x3003 ");
    EXPECT_TRUE(listTexts(songList).empty());
}

TEST_F(SongListTest, DroppedFilesAreAppendedAndTheFirstNewOneLoads) {
    const Strings list = songs({"1.mid", "2.mid", "3.mid", "4.mid", "5.mid", "6.mid", "7.mid"});
    ASSERT_NE(open({list[0], list[1], list[2], list[3], list[4]}), nullptr);
    ASSERT_TRUE(pu::UserDropFiles(mainWindow, {list[5], list[6]}, 10, 10));
    pump();
    EXPECT_EQ(listTexts(songList), list);
    EXPECT_EQ(selected(), 5);
    EXPECT_EQ(loadedSongPath, list[5]);

    // A known file: its entry plays. Another letter case is another file.
    ASSERT_TRUE(pu::UserDropFiles(mainWindow, {list[2]}, 10, 10));
    pump();
    EXPECT_EQ(loadedSongPath, list[2]);
    const std::string upper = songs({"1.MID"})[0];
    ASSERT_TRUE(pu::UserDropFiles(mainWindow, {upper}, 10, 10));
    pump();
    EXPECT_EQ(listTexts(songList).size(), 8u);
    EXPECT_EQ(loadedSongPath, upper);
}

// A song-list file opened from the command line or dropped is read as a
// list; with no song loaded yet its first song that exists loads.
TEST_F(SongListTest, ASongListFileOpensAsAList) {
    writeProfile("Options", "AutoLoad", "0");
    const Strings list = songs({"a.mid", "b.mid", "other.mid"});
    const std::string gone = (dir_ / "gone.mid").string();
    const std::string file = writeText("start.sls", gone + "\n" + list[0] + "\n" + list[1]);
    struct Case {
        const char* way;
        Strings commandLine; // none: the file is dropped on the window
        Strings entries;
        std::string loaded;
    };
    for (const Case& c : {Case{"command line", {file}, {gone, list[0], list[1]}, list[0]},
                          Case{"after a song on the command line",
                               {list[2], file},
                               {list[2], gone, list[0], list[1]},
                               list[2]},
                          Case{"drop", {}, {gone, list[0], list[1]}, list[0]}}) {
        ASSERT_NE(open(c.commandLine), nullptr) << c.way;
        if (c.commandLine.empty()) {
            ASSERT_TRUE(pu::UserDropFiles(mainWindow, {file}, 10, 10));
            pump();
        }
        EXPECT_EQ(listTexts(songList), c.entries) << c.way;
        EXPECT_EQ(loadedSongPath, c.loaded) << c.way;
        EXPECT_EQ(songListPath, file) << c.way;
        EXPECT_TRUE(enabled(CMD_SAVE_LIST)) << c.way;
        EXPECT_TRUE(boxes_.boxes().empty()) << c.way << ": " << lastBoxText();
        closeWindow();
        loadedSongPath.clear();
        songListPath.clear();
    }
}

// --- Every way in ---

// Every way a path comes in takes it alike: once (paths compare exactly),
// never with a line end in it, and a path that is not there is named with
// the reason instead of listed. The paths refused are named in one message,
// their line ends shown as \n and \r.
TEST_F(SongListTest, EveryWayInTakesAPathOnceAndRefusesWhatAListCannotKeep) {
    writeProfile("Options", "AutoLoad", "0");
    const Strings song = songs({"a.mid", "b.mid", "c.mid", "B.mid"});
    const std::string &a = song[0], &b = song[1], &c = song[2], &upperB = song[3];
    const std::string lf = songs({"x\ny.mid"})[0];
    const std::string cr = songs({"z\r"})[0];
    const std::string gone = (dir_ / "gone.mid").string();
    const std::string list = writeText("l.sls", "b.mid\r\na.mid\r\nb.mid\r\n");
    auto legible = [](std::string path) {
        for (auto [raw, shown] : {std::pair{"\n", "\\n"}, std::pair{"\r", "\\r"}})
            for (std::size_t at = path.find(raw); at != std::string::npos; at = path.find(raw))
                path.replace(at, 1, shown);
        return path;
    };
    auto handOff = [&](const Strings& paths, bool taken) {
        apptest::HandOffSender sender;
        EXPECT_EQ(receiveHandOff(paths, sender.reply()), taken);
        pump();
        EXPECT_EQ(sender.answer(), taken ? "taken" : "refused");
    };
    auto load = [&](const Strings& paths, UINT id) {
        dialogs_.answer(paths);
        command(id);
    };
    auto drop = [&](const Strings& paths) {
        ASSERT_TRUE(pu::UserDropFiles(mainWindow, paths, 10, 10));
        pump();
    };
    struct Case {
        const char* way;
        Strings commandLine;
        std::function<void()> then;
        Strings entries;
        std::string loaded;
        Strings refused;
    };
    for (const Case& k : {
             Case{"command line",
                  {a, b, b, a, lf, gone, upperB},
                  [] {},
                  {a, b, upperB},
                  a,
                  {lf, gone}},
             Case{"second start",
                  {a},
                  [&] {
                      handOff({c, b, b, a}, true);
                  },
                  {a, c, b},
                  c,
                  {}},
             Case{"second start with a line end",
                  {a},
                  [&] {
                      handOff({b, cr}, false);
                  },
                  {a},
                  a,
                  {}},
             Case{"second start with a missing song",
                  {a},
                  [&] {
                      handOff({gone, b}, true);
                  },
                  {a, b},
                  a,
                  {gone}},
             Case{"Load",
                  {a},
                  [&] {
                      load({b, lf, a}, CMD_LOAD_SONGS);
                  },
                  {a, b},
                  b,
                  {lf}},
             Case{"Load one", {}, [&] { load({cr}, CMD_LOAD_SONGS); }, {}, "", {cr}},
             Case{"drop",
                  {a},
                  [&] {
                      drop({c, a, c, gone});
                  },
                  {a, c},
                  c,
                  {gone}},
             Case{"Load List", {a}, [&] { load({list}, CMD_LOAD_LIST); }, {a, b}, a, {}},
             Case{"a list among songs", {c, list}, [] {}, {c, b, a}, c, {}},
         }) {
        beginHandOffs();
        ASSERT_NE(open(k.commandLine), nullptr) << k.way;
        setHandOffWindow(mainWindow);
        pump();
        k.then();
        EXPECT_EQ(listTexts(songList), k.entries) << k.way;
        EXPECT_EQ(loadedSongPath, k.loaded) << k.way;
        if (k.refused.empty()) {
            EXPECT_TRUE(boxes_.boxes().empty()) << k.way << ": " << lastBoxText();
        } else {
            ASSERT_EQ(boxes_.boxes().size(), 1u) << k.way;
            for (const std::string& path : k.refused)
                EXPECT_NE(lastBoxText().find("Cannot load " + legible(path) + ":"),
                          std::string::npos)
                    << k.way << ": " << lastBoxText();
        }
        closeWindow();
        boxes_.clear();
        loadedSongPath.clear();
        currentSongPath.clear();
        songListPath.clear();
    }
}

// --- The delay dialog ---

// Drives the modal dialog from inside its loop: a message posted to a
// window of the test runs the user's steps on the open dialog.
class DelayDialogScript {
  public:
    explicit DelayDialogScript(std::function<void(HWND)> steps) {
        steps_ = std::move(steps);
        WNDCLASS wc{};
        wc.lpfnWndProc = &DelayDialogScript::proc;
        wc.lpszClassName = "DelayScript";
        RegisterClass(&wc);
        window_ = CreateWindow("DelayScript", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
        PostMessage(window_, WM_USER, 0, 0);
    }
    ~DelayDialogScript() { DestroyWindow(window_); }

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != WM_USER) return DefWindowProc(hwnd, msg, wParam, lParam);
        for (HWND w : pu::AllWindows()) {
            pu::WindowInfo info;
            if (pu::GetWindowInfo(w, &info) && info.modal && info.text == "Delay Setting")
                steps_(w);
        }
        return 0;
    }
    static inline std::function<void(HWND)> steps_;
    HWND window_ = nullptr;
};

TEST_F(SongListTest, TheDelayDialogSetsTheWait) {
    writeProfile("Config", "Delay", "4");
    ASSERT_NE(open(), nullptr);
    std::string shown, moved;
    std::vector<bool> greyBrushes;
    {
        DelayDialogScript script([&](HWND dialog) {
            char text[16] = {};
            GetWindowText(GetDlgItem(dialog, 116), text, sizeof text);
            shown = text;
            pu::UserScroll(GetDlgItem(dialog, 115), SB_THUMBTRACK, 11);
            GetWindowText(GetDlgItem(dialog, 116), text, sizeof text);
            moved = text;
            // The dialog, its texts and the edit field are grey; the
            // scrollbar keeps the system's colours.
            HDC dc = GetDC(dialog);
            for (UINT kind : {CTLCOLOR_EDIT, CTLCOLOR_STATIC, CTLCOLOR_DLG, CTLCOLOR_SCROLLBAR}) {
                const LRESULT brush =
                    SendMessage(dialog, WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc),
                                MAKELPARAM(LOWORD(reinterpret_cast<std::uintptr_t>(dialog)), kind));
                greyBrushes.push_back(brush ==
                                      reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH)));
            }
            ReleaseDC(dialog, dc);
            pu::UserClickButton(GetDlgItem(dialog, IDOK));
        });
        command(CMD_DELAY_SETTINGS);
    }
    EXPECT_EQ(shown, "3 s");
    EXPECT_EQ(moved, "10 s");
    EXPECT_EQ(greyBrushes, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(songDelay, 11);
    EXPECT_EQ(readProfile("Config", "Delay"), "11");
    {
        DelayDialogScript script([](HWND dialog) {
            pu::UserScroll(GetDlgItem(dialog, 115), SB_PAGEDOWN, 0);
            pu::UserClickButton(GetDlgItem(dialog, IDCANCEL));
        });
        command(CMD_DELAY_SETTINGS);
    }
    EXPECT_EQ(songDelay, 11) << "Cancel changes nothing";
    EXPECT_EQ(readProfile("Config", "Delay"), "11");
}

} // namespace
