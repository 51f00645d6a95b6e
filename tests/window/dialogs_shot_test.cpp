// The About box and the Timer Settings dialog of the program itself on an X
// display (Xvfb), opened from the menus by keyboard: each is shown with its
// picture and texts, kept as a screenshot in build/screenshots/, and Escape
// closes it.
#include "support/tool.h"
#include "window/program_run.h"

#include <sstream>

namespace {

using programrun::fs::path;

class DialogShots : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        display_ = programrun::XDisplay(programrun::testDisplay(&why));
        if (display_.name().empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(quarn_.ready());
        std::ofstream(quarn_.dir() / "quarn.ini")
            << "[Config]\nMidiOutPorts=0\nTimerPeriod=4\n[Options]\nAutoStart=0\n"
            << "[Devices]\nMidiApi=none\n";
        ASSERT_TRUE(quarn_.start({}, {"DISPLAY=" + display_.name(), "QT_QPA_PLATFORM=xcb"}));
        main_ = display_.windowNamed("^QUARN");
        ASSERT_FALSE(main_.empty()) << "the main window did not appear";
        ASSERT_TRUE(quarn_.waitForMainWindowAlone(display_)) << "the splash did not go";
        // The click gives the window the keyboard.
        display_.x("xdotool mousemove --window " + main_ + " 560 80 click 1");
    }
    void TearDown() override {
        if (main_.empty()) return;
        quarn_.stop(SIGTERM);
        EXPECT_EQ(quarn_.waitForExit(), 0);
    }
    // Opens a dialog from the menus by keyboard; its window id or empty.
    std::string openFromMenu(const char* menuKey, const char* itemKey, const char* title) {
        return display_.pickMenuItem(quarn_.pid(), menuKey, itemKey, title);
    }
    // Keeps a screenshot of the window once at least `least` of its pixels
    // have the colour (r, g, b) (its first paint may take a while); that
    // count, from the last screenshot taken.
    int screenshot(const std::string& id, const char* name, int r, int g, int b, int least) {
        const path shots = path(QUARN_BIN_DIR).parent_path() / "screenshots";
        programrun::fs::create_directories(shots);
        const path shot = shots / name;
        char colour[32];
        std::snprintf(colour, sizeof colour, "srgb(%d,%d,%d)", r, g, b);
        int count = 0;
        programrun::waitFor(
            [&] {
                display_.x("import -window " + id + " " + shot.string());
                count = std::atoi(testsupport::runTool("convert " + shot.string() +
                                                       " -fill black +opaque '" + colour +
                                                       "' -fill white -opaque '" + colour +
                                                       "' -format '%[fx:mean*w*h]' info:")
                                      .out.c_str());
                return count > least;
            },
            10);
        return count;
    }
    bool closesOnEscape() {
        display_.x("xdotool key Escape");
        return programrun::waitFor([&] {
            return display_
                .x("xdotool search --onlyvisible --name '^(About Quarn|Timer Settings)$'")
                .empty();
        });
    }

    programrun::ProgramCopy quarn_;
    programrun::XDisplay display_;
    std::string main_;
};

TEST_F(DialogShots, TheAboutBoxShowsThePictureAndEscapeClosesIt) {
    const std::string about = openFromMenu("alt+h", "a", "^About Quarn$");
    ASSERT_FALSE(about.empty()) << "Help > About did not open the About box";
    // The picture's navy panel, 265 x 128 less its frame and what is drawn on it.
    EXPECT_GT(screenshot(about, "quarn-about.png", 0, 0, 128, 15000), 15000);
    EXPECT_TRUE(closesOnEscape());
}

TEST_F(DialogShots, TheTimerDialogOpensFromTheOptionsMenu) {
    const std::string timer = openFromMenu("alt+o", "t", "^Timer Settings$");
    ASSERT_FALSE(timer.empty()) << "Options > Timer Settings did not open the dialog";
    // Its fields and labels on the light grey of the dialog.
    EXPECT_GT(screenshot(timer, "quarn-timer-settings.png", 192, 192, 192, 5000), 5000);
    EXPECT_TRUE(closesOnEscape());
}

} // namespace
