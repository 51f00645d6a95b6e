// File → Recent Songs and the desktop's shared list of recent files.
#include "app/main_window_fixture.h"
#include "app/recent_songs.h"
#include "songlist/intake.h"
#include "songlist/load_song.h"

#include <thread>

namespace {

using apptest::MainWindowTest;

// Drives the main window through its recent-songs submenu and checks what is kept in the profile
// and in the desktop's XBEL file. The helpers find that submenu, read its texts and gray state,
// and send an entry's command. Loading a song, or taking in a song list, feeds both stores, and
// the tests read them back from disk. The last test needs no window: threads write one XBEL file
// while another reads it.
class RecentSongs : public MainWindowTest {
  protected:
    // The submenu is found by shape, not by text: it is the first entry of the first menu that
    // opens a popup.
    HMENU recentMenu() {
        HMENU file = GetSubMenu(GetMenu(mainWindow), 0);
        for (int i = 0; i < GetMenuItemCount(file); ++i)
            if (HMENU sub = GetSubMenu(file, i)) return sub;
        return nullptr;
    }
    std::vector<std::string> menuTexts() {
        std::vector<std::string> texts;
        HMENU menu = recentMenu();
        // Without a submenu the loop never runs, so the result is empty.
        for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
            char text[4096] = {};
            GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            texts.emplace_back(text);
        }
        return texts;
    }
    bool grayed(int position) {
        return GetMenuState(recentMenu(), static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED;
    }
    void choose(int position) {
        // The command is sent straight to the window, so a grayed entry can be chosen too.
        SendMessage(mainWindow, WM_COMMAND, CMD_RECENT_FIRST + position, 0);
        pump();
    }
};

TEST_F(RecentSongs, TheLastEightOpenedAreKeptNewestFirstAndShownNumbered) {
    std::vector<std::string> songs;
    for (int i = 0; i < 10; ++i)
        songs.push_back(writeSong("s" + std::to_string(i) + " & co.mid", apptest::songOfNotes(2)));
    ASSERT_NE(open(), nullptr);
    for (const std::string& song : songs)
        loadSong(mainWindow, song.c_str());
    // Ten loads leave 9, 8, 7, 6, 5, 4, 3, 2; loading 4 again gives 4, 9, 8, 7, 6, 5, 3, 2.
    loadSong(mainWindow, songs[4].c_str()); // again: to the top, not twice

    const std::vector<std::string> kept = readRecentSongs(profilePath.c_str());
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept[0], songs[4]);
    EXPECT_EQ(kept[1], songs[9]);
    EXPECT_EQ(kept[7], songs[2]);
    EXPECT_EQ(readProfile("Recent", "File1"), songs[4]);
    const std::vector<std::string> texts = menuTexts();
    ASSERT_EQ(texts.size(), 8u);
    std::string shown = songs[4];
    // A single '&' in a menu text marks the access key, so the one in the file name has to appear
    // twice.
    shown.insert(shown.find('&'), "&");
    EXPECT_EQ(texts[0], "&1 " + shown) << "numbered, the path's '&' doubled";
    EXPECT_EQ(texts[7].rfind("&8 ", 0), 0u);

    // Kept across starts: a new window shows the same list, a missing file
    // grayed; chosen anyway, it is named and taken off.
    closeWindow();
    std::filesystem::remove(songs[9]);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(menuTexts().size(), 8u);
    EXPECT_FALSE(grayed(0));
    EXPECT_TRUE(grayed(1));
    choose(1);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_NE(boxes_.boxes()[0].text.find(songs[9]), std::string::npos);
    // Only the missing song goes: 4, 8, 7, 6, 5, 3, 2 remain.
    EXPECT_EQ(readRecentSongs(profilePath.c_str()).size(), 7u);
    EXPECT_EQ(menuTexts().size(), 7u);

    // An entry that is there loads as a second start of it would.
    choose(2);
    // With song 9 gone, position 2 holds song 7.
    EXPECT_EQ(currentSongPath, songs[7]);
}

TEST_F(RecentSongs, ASongListOpenedIsKeptButOnlySongsGoToTheDesktopList) {
    const std::string song = writeSong("one.mid", apptest::songOfNotes(2));
    const std::string list = (dir_ / "list.sls").string();
    testsupport::writeFile(list, song + "\r\n");
    ASSERT_NE(open(), nullptr);
    takeInPaths(mainWindow, {list}, true);
    pump();
    const std::vector<std::string> kept = readRecentSongs(profilePath.c_str());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], song) << "the list's first song loaded after the list";
    EXPECT_EQ(kept[1], list);
    const std::string xbel = testsupport::readFile(recentFilesPath());
    // The desktop list lies in the test's own directory, so the user's real one is not touched.
    EXPECT_EQ(recentFilesPath(), (dir_ / "data" / "recently-used.xbel").string());
    EXPECT_NE(xbel.find("href=\"file://" + song + "\""), std::string::npos) << xbel;
    EXPECT_EQ(xbel.find("list.sls"), std::string::npos);
}

TEST(RecentFiles, TwoWritersAtOnceLoseNothingAndTheFileIsNeverTorn) {
    testsupport::TempDir dir("quarn-xbel");
    const std::string xbel = (dir / "recently-used.xbel").string();
    // Another program's list, with an entry of its own.
    const std::string foreign =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n"
        "  <bookmark href=\"file:///other/a%20b.txt\" added=\"x\" modified=\"x\" "
        "visited=\"x\"></bookmark>\n</xbel>\n";
    ASSERT_TRUE(testsupport::writeFile(xbel, foreign));
    constexpr int kEach = 40;
    std::atomic<bool> torn{false};
    std::atomic<bool> done{false};
    // A reader all the while: every version it sees is whole.
    std::thread reader([&] {
        while (!done) {
            const std::string now = testsupport::readFile(xbel);
            // A rewrite in place would show an empty or cut-off file at some moment; either one
            // lacks the closing tag.
            if (now.empty() || now.find("</xbel>") == std::string::npos) torn = true;
        }
    });
    auto writer = [&](const std::string& name) {
        for (int i = 0; i < kEach; ++i)
            addToRecentFiles(xbel, "/songs/" + name + std::to_string(i) + ".mid", 1798200000);
    };
    // The second name contains blanks, which must come out as %20 in the links.
    std::thread a(writer, "a"), b(writer, "b song ");
    a.join();
    b.join();
    // Set only after both writers have ended, so the reader covers every write.
    done = true;
    reader.join();
    EXPECT_FALSE(torn);
    const std::string all = testsupport::readFile(xbel);
    EXPECT_NE(all.find("file:///other/a%20b.txt"), std::string::npos) << "the other's entry stays";
    for (int i = 0; i < kEach; ++i) {
        EXPECT_NE(all.find("href=\"file:///songs/a" + std::to_string(i) + ".mid\""),
                  std::string::npos);
        EXPECT_NE(all.find("href=\"file:///songs/b%20song%20" + std::to_string(i) + ".mid\""),
                  std::string::npos);
    }
    // Used again: marked, not added twice.
    ASSERT_TRUE(addToRecentFiles(xbel, "/songs/a1.mid", 1798300000));
    const std::string again = testsupport::readFile(xbel);
    const std::string href = "href=\"file:///songs/a1.mid\"";
    // The first and last match are the same place, so there is one entry; the next check rules out
    // that both found nothing.
    EXPECT_EQ(again.find(href), again.rfind(href));
    // The second stamp is 100000 s later, on the next day: "added" keeps the old day, "modified"
    // takes the new one.
    EXPECT_NE(again.find(href + " added=\"2026-12-25T"), std::string::npos) << again;
    EXPECT_NE(again.find("modified=\"2026-12-26T"), std::string::npos);

    // A file that is no XBEL list is left as it is.
    ASSERT_TRUE(testsupport::writeFile(xbel, "not a list"));
    EXPECT_FALSE(addToRecentFiles(xbel, "/songs/c.mid", 1798200000));
    EXPECT_EQ(testsupport::readFile(xbel), "not a list");
}

} // namespace
