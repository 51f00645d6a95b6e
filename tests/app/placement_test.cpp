// The main window's placement: kept on the screen at creation, saved
// clamped at destruction, each key only when it changed.
#include "app/main_window_fixture.h"
#include "app/placement.h"

#include <cctype>

namespace {

using apptest::MainWindowTest;

struct ScreenCase {
    Placement saved;
    Placement created;
};

class CreationClamp : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(CreationClamp, KeepsTheWindowOnTheScreen) {
    const Placement p = clampPlacementForScreen(GetParam().saved, 1280, 1024);
    const Placement want = GetParam().created;
    EXPECT_EQ(p.x, want.x);
    EXPECT_EQ(p.y, want.y);
    EXPECT_EQ(p.width, want.width);
    EXPECT_EQ(p.height, want.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreationClamp,
                         ::testing::Values(ScreenCase{{20, 20, 620, 300}, {20, 20, 620, 300}},
                                           // Saved on a larger screen: moved back into view.
                                           ScreenCase{{2500, 1800, 620, 300}, {660, 724, 620, 300}},
                                           ScreenCase{{-400, -50, 620, 300}, {0, 0, 620, 300}},
                                           // Larger than the screen: as large as the screen.
                                           ScreenCase{{100, 100, 3000, 2000}, {0, 0, 1280, 1024}},
                                           // A broken profile value: the default size.
                                           ScreenCase{{20, 20, -5, 0}, {20, 20, 620, 300}}));

struct SaveCase {
    RECT outer;
    const char *x, *y, *w, *h; // "" for a key that is not written
};

class SavedPlacement : public MainWindowTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SavedPlacement, WritesTheChangedKeysClamped) {
    windowX = 20;
    windowY = 20;
    windowWidth = 620;
    windowHeight = 300;
    screenWidth = 1280;
    screenHeight = 1024;
    savePlacement(profilePath.c_str(), GetParam().outer);
    EXPECT_EQ(readProfile("MainWindow", "x"), GetParam().x);
    EXPECT_EQ(readProfile("MainWindow", "y"), GetParam().y);
    EXPECT_EQ(readProfile("MainWindow", "w"), GetParam().w);
    EXPECT_EQ(readProfile("MainWindow", "h"), GetParam().h);
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedPlacement,
                         ::testing::Values(
                             // Nothing changed: nothing written.
                             SaveCase{{20, 20, 640, 320}, "", "", "", ""},
                             // 500 wide is saved as 630.
                             SaveCase{{20, 20, 520, 320}, "", "", "630", ""},
                             // The bottom edge at the screen's bottom: moved up, 80 left free.
                             SaveCase{{20, 724, 640, 1024}, "", "644", "", ""},
                             // Partly off the screen: x and y 0, height the screen's less 80.
                             SaveCase{{-4, -4, 696, 1028}, "0", "0", "700", "944"}));

int failedWrites = 0;
void countFailedWrite(const char*, int) {
    ++failedWrites;
}

// The placement is one change of the file: on a full disk one write fails,
// not four, and no half-saved placement is left.
TEST_F(MainWindowTest, ThePlacementIsSavedInOneWrite) {
    windowX = windowY = 20;
    windowWidth = 620;
    windowHeight = 300;
    screenWidth = 1280;
    screenHeight = 1024;
    writeProfile("Config", "MidiOutPorts", "1");
    const auto previous = platform::SetProfileWriteFailedHandler(&countFailedWrite);
    failedWrites = 0;
    {
        testsupport::FileSizeLimit full(testsupport::readFile(profilePath).size());
        savePlacement(profilePath.c_str(), RECT{40, 50, 840, 450});
    }
    platform::SetProfileWriteFailedHandler(previous);
    EXPECT_EQ(failedWrites, 1);
    savePlacement(profilePath.c_str(), RECT{60, 70, 900, 500});
    EXPECT_EQ(readProfile("MainWindow", "x"), "60");
    EXPECT_EQ(readProfile("MainWindow", "y"), "70");
    EXPECT_EQ(readProfile("MainWindow", "w"), "840");
    EXPECT_EQ(readProfile("MainWindow", "h"), "430");
}

// A profile that cannot be written (a full disk) is told once per run,
// naming the file and the reason; the program goes on.
TEST_F(MainWindowTest, AFailedProfileWriteIsToldOnce) {
    const std::string song = writeSong("a.mid", apptest::songOfNotes(2));
    watchProfileWrites();
    {
        testsupport::FileSizeLimit full(testsupport::readFile(profilePath).size());
        ASSERT_NE(open({song}), nullptr);
        platform::user::UserPlaced(mainWindow, 40, 50, 800, 400);
        pump();
        SendMessage(mainWindow, WM_COMMAND, CMD_SAVE_OPTIONS, 0);
        closeWindow();
    }
    platform::SetProfileWriteFailedHandler(nullptr);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, "Settings cannot be saved in " + profilePath +
                                          ":\nFile too large\nChanged settings will be lost.");
    EXPECT_EQ(readProfile("Config", "LastFile"), "");
}

TEST_F(MainWindowTest, ExitSavesThePlacementAndTheLoadedSong) {
    const std::string song = writeSong("a.mid", apptest::songOfNotes(4));
    writeProfile("MainWindow", "w", "700");
    ASSERT_NE(open({song}), nullptr);
    platform::user::UserPlaced(mainWindow, 40, 50, 800, 400);
    pump();
    RECT outer{};
    GetWindowRect(mainWindow, &outer);
    closeWindow();
    EXPECT_EQ(readProfile("MainWindow", "x"), std::to_string(outer.left));
    EXPECT_EQ(readProfile("MainWindow", "y"), std::to_string(outer.top));
    EXPECT_EQ(readProfile("MainWindow", "w"), std::to_string(outer.right - outer.left));
    EXPECT_EQ(readProfile("Config", "LastFile"), song);
}

// Maximised by the menu or by the window manager, the window saves its
// restored placement, so the next start opens it as it was last seen
// unmaximised.
TEST_F(MainWindowTest, ExitWhileMaximisedSavesTheRestoredPlacement) {
    for (bool byWindowManager : {false, true}) {
        ASSERT_NE(open(), nullptr);
        platform::user::UserPlaced(mainWindow, 40, 50, 800, 400);
        pump();
        RECT normal{};
        GetWindowRect(mainWindow, &normal);
        if (byWindowManager) {
            platform::user::UserMaximized(mainWindow, true, 40, 50, 800, 400);
            platform::user::UserPlaced(mainWindow, 0, 0, 1270, 990);
        } else {
            SendMessage(mainWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        }
        pump();
        ASSERT_TRUE(IsZoomed(mainWindow));
        closeWindow();
        EXPECT_EQ(readProfile("MainWindow", "x"), std::to_string(normal.left)) << byWindowManager;
        EXPECT_EQ(readProfile("MainWindow", "y"), std::to_string(normal.top)) << byWindowManager;
        EXPECT_EQ(readProfile("MainWindow", "w"), std::to_string(normal.right - normal.left));
        EXPECT_EQ(readProfile("MainWindow", "h"), std::to_string(normal.bottom - normal.top));
    }
}

// The system menu offers what works here (the window manager moves and
// sizes), Restore only when it applies, and one mnemonic per item.
TEST_F(MainWindowTest, TheSystemMenuOffersWhatWorksWithUniqueMnemonics) {
    ASSERT_NE(open(), nullptr);
    HMENU menu = GetSystemMenu(mainWindow, FALSE);
    std::string letters;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const std::string item = text;
        EXPECT_EQ(item.find("Move"), std::string::npos);
        EXPECT_EQ(item.find("Size"), std::string::npos);
        const std::size_t amp = item.find('&');
        if (amp == std::string::npos || amp + 1 >= item.size()) continue;
        const char letter = static_cast<char>(std::tolower(item[amp + 1]));
        EXPECT_EQ(letters.find(letter), std::string::npos) << item << " repeats " << letter;
        letters += letter;
    }
    EXPECT_EQ(letters.size(), 9u) << letters;
    auto grayed = [&](UINT id) {
        return (GetMenuState(GetSystemMenu(mainWindow, FALSE), id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_TRUE(grayed(SC_RESTORE));
    EXPECT_FALSE(grayed(SC_MAXIMIZE));
    ShowWindow(mainWindow, SW_SHOWMAXIMIZED);
    EXPECT_FALSE(grayed(SC_RESTORE));
    EXPECT_TRUE(grayed(SC_MAXIMIZE));
}

TEST_F(MainWindowTest, ExitWhileMinimisedSavesOnlyTheSong) {
    const std::string song = writeSong("a.mid", apptest::songOfNotes(4));
    ASSERT_NE(open({song}), nullptr);
    platform::user::UserPlaced(mainWindow, 40, 50, 800, 400);
    platform::user::UserShowState(mainWindow, SW_MINIMIZE);
    pump();
    closeWindow();
    EXPECT_EQ(readProfile("MainWindow", "x"), "");
    EXPECT_EQ(readProfile("MainWindow", "w"), "");
    EXPECT_EQ(readProfile("Config", "LastFile"), song);
}

TEST_F(MainWindowTest, APlacementFromALargerScreenOpensInView) {
    writeProfile("MainWindow", "x", "5000");
    writeProfile("MainWindow", "y", "4000");
    ASSERT_NE(open(), nullptr);
    RECT outer{};
    GetWindowRect(mainWindow, &outer);
    EXPECT_GE(outer.left, 0);
    EXPECT_GE(outer.top, 0);
    EXPECT_LE(outer.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(outer.bottom, GetSystemMetrics(SM_CYSCREEN));
}

} // namespace
