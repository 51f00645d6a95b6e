// The running copy's side of a second start, on the main window's dispatch:
// a handed path already in the song list is selected there, a new one is
// appended and selected, the further ones appended; no path only activates
// the window; once the window is gone, nothing more is taken.
#include "app/handoff.h"
#include "main_window_fixture.h"
#include "songlist/song_list.h"

namespace {

using apptest::MainWindowTest;
namespace fs = std::filesystem;

class HandOffTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        beginHandOffs();
    }
    void TearDown() override {
        setHandOffWindow(nullptr);
        MainWindowTest::TearDown();
    }
    // What the channel's thread does for a hand-off, then the window's turn.
    void handOff(const std::vector<std::string>& paths) {
        EXPECT_TRUE(receiveHandOff(paths));
        pump();
    }
    int selected() { return static_cast<int>(SendMessage(songList, LB_GETCURSEL, 0, 0)); }
};

TEST_F(HandOffTest, AHandedSongIsFoundOrAppendedAndSelected) {
    const std::string a = writeSong("a.mid", apptest::songOfNotes(2));
    const std::string b = writeSong("b.mid", apptest::songOfNotes(3));
    const std::string c = writeSong("c d.mid", apptest::songOfNotes(4));
    ASSERT_NE(open({a, b}), nullptr);
    // Hand-offs that came before the window was there wait for it.
    EXPECT_TRUE(receiveHandOff({b}));
    setHandOffWindow(mainWindow);
    pump();
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a, b}));
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(currentSongPath, b); // command 206 loaded it

    handOff({c, a});
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(currentSongPath, c);
}

TEST_F(HandOffTest, AHandedSongListFileOpensAsAListAndItsFirstEntryPlays) {
    const std::string a = writeSong("a.mid", apptest::songOfNotes(2));
    const std::string b = writeSong("b.mid", apptest::songOfNotes(3));
    const std::string c = writeSong("c.mid", apptest::songOfNotes(4));
    const fs::path list = dir_ / "two.sls";
    std::ofstream(list, std::ios::binary) << b << "\r\n" << c << "\r\n";
    ASSERT_NE(open({a}), nullptr);
    setHandOffWindow(mainWindow);
    pump();
    handOff({list.string()});
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(currentSongPath, b);
    EXPECT_EQ(songListPath, list.string());
}

// A handed song that cannot be loaded is named with the reason, as at the
// first start; it joins no list and the song that plays goes on.
TEST_F(HandOffTest, AHandedSongThatIsNotThereIsNamedAndNotAdded) {
    const std::string a = writeSong("a.mid", apptest::songOfNotes(2));
    const std::string b = writeSong("b.mid", apptest::songOfNotes(3));
    fs::create_directory(dir_ / "folder.mid");
    ASSERT_NE(open({a}), nullptr);
    setHandOffWindow(mainWindow);
    pump();
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{(dir_ / "gone.mid").string(), "No such file or directory"},
                          Case{(dir_ / "folder.mid").string(), "it is a folder"}}) {
        boxes_.clear();
        handOff({c.path, b});
        ASSERT_EQ(boxes_.boxes().size(), 1u) << c.path;
        EXPECT_EQ(boxes_.boxes()[0].text, "Cannot load " + c.path + ":\n" + c.reason);
        EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a, b})) << c.path;
        EXPECT_EQ(currentSongPath, a) << c.path;
        SendMessage(songList, LB_DELETESTRING, 1, 0);
    }
}

TEST_F(HandOffTest, NoSongOnlyActivatesTheWindowAndAGoneWindowTakesNothing) {
    const std::string a = writeSong("a.mid", apptest::songOfNotes(2));
    ASSERT_NE(open({a}), nullptr);
    setHandOffWindow(mainWindow);
    pump();
    // Another window has been activated since.
    HWND other =
        CreateWindow("STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, 0, nullptr);
    SetActiveWindow(other);
    ASSERT_EQ(GetActiveWindow(), other);
    handOff({});
    EXPECT_EQ(GetActiveWindow(), mainWindow);
    DestroyWindow(other);
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a}));

    setHandOffWindow(nullptr);
    EXPECT_FALSE(receiveHandOff({a}));
}

// A window whose queue stays full is not told: the hand-off is taken back
// (the sender then tries again), so it is never acted on twice.
TEST_F(HandOffTest, AHandOffThatCannotBeToldIsTakenBack) {
    const std::string a = writeSong("a.mid", apptest::songOfNotes(2));
    const std::string b = writeSong("b.mid", apptest::songOfNotes(3));
    ASSERT_NE(open({a}), nullptr);
    setHandOffWindow(mainWindow);
    pump();
    while (PostMessage(mainWindow, WM_NULL, 0, 0)) {
    }
    EXPECT_FALSE(receiveHandOff({b}));
    pump();
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a}));
    handOff({b});
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a, b}));
}

} // namespace
