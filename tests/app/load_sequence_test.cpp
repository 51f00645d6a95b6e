// What the main window loads at start: the command line's song, else the
// last one; and what it saves of it at the end.
#include "app/main_window_fixture.h"
#include "song/song_header.h"
#include "songlist/load_song.h"

namespace {

using apptest::MainWindowTest;

TEST_F(MainWindowTest, TheCommandLinesSongIsLoadedAndListed) {
    const std::string song = writeSong("first.mid", apptest::songOfNotes(3));
    ASSERT_NE(open({song}), nullptr);
    EXPECT_EQ(currentSongPath, song);
    ASSERT_NE(songHeader, nullptr);
    EXPECT_EQ(songHeader->trackCount, 2);
    const auto rows = listTexts(trackList);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find("Melody"), std::string::npos) << rows[1];
    EXPECT_EQ(listTexts(songList), std::vector<std::string>{song});
}

TEST_F(MainWindowTest, WithoutACommandLineAutoLoadTakesTheLastSong) {
    const std::string song = writeSong("last.mid", apptest::songOfNotes(3));
    writeProfile("Config", "LastFile", song);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(currentSongPath, song);
    EXPECT_TRUE(GetMenuState(GetMenu(mainWindow), CMD_AUTO_LOAD, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(MainWindowTest, AutoLoadOffLoadsNothing) {
    const std::string song = writeSong("last.mid", apptest::songOfNotes(3));
    writeProfile("Config", "LastFile", song);
    writeProfile("Options", "AutoLoad", "0");
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(currentSongPath, "");
    EXPECT_FALSE(GetMenuState(GetMenu(mainWindow), CMD_AUTO_LOAD, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(listTexts(trackList).empty());
}

// A start file that is missing or cannot be loaded is never taken as the
// current song: the last song stays saved.
TEST_F(MainWindowTest, AStartSongThatDoesNotLoadKeepsTheLastFile) {
    const std::string last = writeSong("last.mid", apptest::songOfNotes(3));
    writeProfile("Config", "LastFile", last);
    const std::string broken = writeSong("broken.mid", smf::bytes("not a MIDI file at all"));
    for (const std::string& start : {(dir_ / "missing.mid").string(), broken}) {
        ASSERT_NE(open({start}), nullptr) << start;
        EXPECT_EQ(currentSongPath, "") << start;
        closeWindow();
        EXPECT_EQ(readProfile("Config", "LastFile"), last) << start;
    }
}

// A start song named on the command line that cannot be loaded is named
// with the reason; a missing last song stays silent.
TEST_F(MainWindowTest, ACommandLineSongThatIsNotThereIsNamedWithTheReason) {
    apptest::fs::create_directory(dir_ / "folder.mid");
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{(dir_ / "missing.mid").string(), "No such file or directory"},
                          Case{(dir_ / "folder.mid").string(), "it is a folder"}}) {
        boxes_.clear();
        ASSERT_NE(open({c.path}), nullptr) << c.path;
        ASSERT_EQ(boxes_.boxes().size(), 1u) << c.path;
        EXPECT_EQ(boxes_.boxes()[0].text, "Cannot load " + c.path + ":\n" + c.reason);
        EXPECT_EQ(boxes_.boxes()[0].title, "ERROR");
        closeWindow();
    }
    boxes_.clear();
    writeProfile("Config", "LastFile", (dir_ / "gone.mid").string());
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Loading a song changes the current folder; the command line's relative
// paths are the start folder's all the same.
TEST(CommandLine, RelativePathsAreTakenFromTheStartFolder) {
    std::vector<std::string> args{"quarn", "--dump-windows", "tree.txt", "a b.mid", "/abs/c.mid",
                                  "--",    "--dash.mid"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    CommandLine line;
    std::string error;
    ASSERT_TRUE(
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), "/start", &line, &error))
        << error;
    EXPECT_EQ(line.dumpWindowsPath, "/start/tree.txt");
    EXPECT_EQ(line.songs,
              (std::vector<std::string>{"/start/a b.mid", "/abs/c.mid", "/start/--dash.mid"}));
}

TEST_F(MainWindowTest, MissingPatchNamesEndTheProgramWithoutAWindow) {
    apptest::fs::remove(dir_ / "gmsnds.tab");
    writeProfile("MainWindow", "x", "33");
    EXPECT_EQ(open(), nullptr);
    ASSERT_FALSE(boxes_.boxes().empty());
    EXPECT_EQ(boxes_.boxes().back().text, "No Sound-Names ");
    EXPECT_EQ(boxes_.boxes().back().title, "ERROR");
    EXPECT_TRUE(quit_) << "the quit message ends the loop at once";
    EXPECT_EQ(readProfile("MainWindow", "x"), "33");
    EXPECT_EQ(readProfile("MainWindow", "w"), "");
}

TEST_F(MainWindowTest, FurtherCommandLineSongsGoToTheSongList) {
    const std::string a = writeSong("a.mid", apptest::songOfNotes(2));
    const std::string b = writeSong("b b.mid", apptest::songOfNotes(2));
    ASSERT_NE(open({a, b}), nullptr);
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a, b}));
}

} // namespace

namespace {

using apptest::MainWindowTest;

// A load that fails, whose fallback fails too, leaves no rows of the old
// song behind, and the track table's notifications find nothing to index.
TEST_F(MainWindowTest, AFailedLoadWithoutFallbackEmptiesTheTrackTable) {
    const std::string first = writeSong("first.mid", apptest::songOfNotes(3));
    ASSERT_NE(open({first}), nullptr);
    ASSERT_EQ(listTexts(trackList).size(), 2u);
    apptest::fs::remove(first);
    const std::string broken = writeSong("broken.mid", smf::bytes("MThd but nothing more"));
    loadSong(mainWindow, broken.c_str());
    pump();
    EXPECT_TRUE(listTexts(trackList).empty());
    EXPECT_EQ(textOf(fileLengthText), "") << "no length of a song that is not loaded";
    platform::user::UserClickListRow(trackList, 0);
    SendMessage(mainWindow, WM_COMMAND, ID_TRACK_LIST,
                MAKELPARAM(LOWORD(reinterpret_cast<std::uintptr_t>(trackList)), LBN_SELCHANGE));
    platform::user::UserClickButton(startButton);
    pump();
    EXPECT_EQ(textOf(startButton), "Start") << "nothing to play";
}

} // namespace
