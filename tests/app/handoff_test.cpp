// The running copy's side of a second start, on the main window's dispatch:
// a handed path already in the song list is selected there, a new one is
// appended and selected, the further ones appended; no path only activates
// the window; once the window is gone, nothing more is taken. The sender
// hears "taken" only from a window that acts on its songs.
#include "app/handoff.h"
#include "app/handoff_sender.h"
#include "app/main_window_fixture.h"
#include "platform/user/end_session.h"
#include "songlist/song_list.h"

namespace {

using apptest::MainWindowTest;
namespace fs = std::filesystem;

using Sender = apptest::HandOffSender;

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
        Sender sender;
        EXPECT_TRUE(receiveHandOff(paths, sender.reply()));
        pump();
        EXPECT_EQ(sender.answer(), "taken");
    }
    int selected() { return static_cast<int>(SendMessage(songList, LB_GETCURSEL, 0, 0)); }
};

TEST_F(HandOffTest, AHandedSongIsFoundOrAppendedAndSelected) {
    const std::string a = writeSong("a.mid", apptest::songOfNotes(2));
    const std::string b = writeSong("b.mid", apptest::songOfNotes(3));
    const std::string c = writeSong("c d.mid", apptest::songOfNotes(4));
    ASSERT_NE(open({a, b}), nullptr);
    // Hand-offs that came before the window was there wait for it.
    Sender early;
    EXPECT_TRUE(receiveHandOff({b}, early.reply()));
    EXPECT_EQ(early.answer(), "no answer yet");
    setHandOffWindow(mainWindow);
    pump();
    EXPECT_EQ(early.answer(), "taken");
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
    Sender late;
    EXPECT_FALSE(receiveHandOff({a}, late.reply()));
    EXPECT_EQ(late.answer(), "not taken");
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
    Sender untold;
    EXPECT_FALSE(receiveHandOff({b}, untold.reply()));
    EXPECT_EQ(untold.answer(), "not taken");
    pump();
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a}));
    handOff({b});
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a, b}));
}

// A hand-off kept but not yet acted on when the window closes (the end of
// the session) or when its sender stopped waiting is not taken: the sender
// runs with the song itself, and this copy never loads it.
TEST_F(HandOffTest, OnlyAHandOffTheWindowActsOnIsTaken) {
    const std::string a = writeSong("a.mid", apptest::songOfNotes(2));
    const std::string b = writeSong("b.mid", apptest::songOfNotes(3));
    ASSERT_NE(open({a}), nullptr);
    setHandOffWindow(mainWindow);
    pump();

    Sender gaveUp;
    EXPECT_TRUE(receiveHandOff({b}, gaveUp.reply()));
    gaveUp.stopWaiting();
    pump();
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a}));

    Sender closing;
    EXPECT_TRUE(receiveHandOff({b}, closing.reply()));
    platform::user::RequestEndSession();
    actOnHandOffs();
    platform::user::ForgetEndSession();
    EXPECT_EQ(closing.answer(), "not taken");

    Sender destroyed;
    EXPECT_TRUE(receiveHandOff({b}, destroyed.reply()));
    setHandOffWindow(nullptr); // what the window's destruction does
    EXPECT_EQ(destroyed.answer(), "not taken");
    pump();
    EXPECT_EQ(listTexts(songList), (std::vector<std::string>{a}));
    EXPECT_EQ(currentSongPath, a);
}

// A copy without the channel says so in its window once.
TEST_F(HandOffTest, AChannelThatCannotBeUsedIsToldOnce) {
    ASSERT_NE(open({}), nullptr);
    handOffsUnavailable("/run/user/1000/quarn is open to other users");
    setHandOffWindow(mainWindow);
    pump();
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].title, "Note");
    EXPECT_EQ(boxes_.boxes()[0].text,
              "Quarn cannot take songs from later starts: /run/user/1000/quarn is open to other "
              "users.\nEach later start opens a window of its own.");
    handOff({});
    EXPECT_EQ(boxes_.boxes().size(), 1u);
}

} // namespace
