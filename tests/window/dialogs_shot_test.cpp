// The About box and the Timer Settings dialog of the program itself on an X
// display (Xvfb), opened from the menus by keyboard: each is shown with its
// picture and texts, kept as a screenshot in build/screenshots/, and Escape
// closes it.
#include "program_run.h"
#include "support/tool.h"

#include <sstream>

namespace {

using programrun::fs::path;

bool haveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class DialogShots : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* d = std::getenv("QUARN_TEST_DISPLAY");
        if (!d || !*d)
            GTEST_SKIP() << "no X display: scripts/test.sh starts Xvfb and sets QUARN_TEST_DISPLAY";
        if (!haveCommand("xdotool") || !haveCommand("import") || !haveCommand("convert"))
            GTEST_SKIP() << "xdotool and ImageMagick are needed (scripts/debian-test-packages.txt)";
        display_ = d;
        ASSERT_TRUE(quarn_.ready());
        std::ofstream(quarn_.dir() / "quarn.ini")
            << "[Config]\nMidiOutPorts=0\nTimerPeriod=4\n[Options]\nAutoStart=0\n"
            << "[Devices]\nMidiApi=none\n";
        ASSERT_TRUE(quarn_.start({}, {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}));
        main_ = windowNamed("^QUARN");
        ASSERT_FALSE(main_.empty()) << "the main window did not appear";
        // The splash has gone by now; the click gives the window the keyboard.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        x("xdotool mousemove --window " + main_ + " 560 80 click 1");
    }
    void TearDown() override {
        if (main_.empty()) return;
        quarn_.stop(SIGTERM);
        EXPECT_EQ(quarn_.waitForExit(), 0);
    }
    std::string x(const std::string& command) {
        return testsupport::runTool("DISPLAY=" + display_ + " " + command).out;
    }
    std::string windowNamed(const std::string& pattern, int seconds = 20) {
        std::string id =
            x("timeout " + std::to_string(seconds) +
              " xdotool search --sync --onlyvisible --name '" + pattern + "' | head -1");
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        return id;
    }
    // Keeps a screenshot of the window; returns how many of its pixels have
    // the colour (r, g, b).
    int screenshot(const std::string& id, const char* name, int r, int g, int b) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // its first paint
        const path shots = path(QUARN_BIN_DIR).parent_path() / "screenshots";
        programrun::fs::create_directories(shots);
        const path shot = shots / name;
        x("import -window " + id + " " + shot.string());
        char colour[32];
        std::snprintf(colour, sizeof colour, "srgb(%d,%d,%d)", r, g, b);
        const std::string count =
            testsupport::runTool("convert " + shot.string() + " -fill black +opaque '" + colour +
                                 "' -fill white -opaque '" + colour +
                                 "' -format '%[fx:mean*w*h]' info:")
                .out;
        return std::atoi(count.c_str());
    }
    bool closesOnEscape(const std::string& id) {
        x("xdotool key Escape");
        for (int i = 0; i < 50; ++i) {
            if (x("xdotool search --onlyvisible --name '^(About Quarn|Timer Settings)$'").empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        (void)id;
        return false;
    }

    programrun::ProgramCopy quarn_;
    std::string display_, main_;
};

TEST_F(DialogShots, TheAboutBoxShowsThePictureAndEscapeClosesIt) {
    x("xdotool key alt+h sleep 0.3 key a");
    const std::string about = windowNamed("^About Quarn$", 10);
    ASSERT_FALSE(about.empty()) << "Help > About did not open the About box";
    // The picture's navy panel, 265 x 128 less its frame and what is drawn on it.
    EXPECT_GT(screenshot(about, "quarn-about.png", 0, 0, 128), 15000);
    EXPECT_TRUE(closesOnEscape(about));
}

TEST_F(DialogShots, TheTimerDialogOpensFromTheOptionsMenu) {
    x("xdotool key alt+o sleep 0.3 key t");
    const std::string timer = windowNamed("^Timer Settings$", 10);
    ASSERT_FALSE(timer.empty()) << "Options > Timer Settings did not open the dialog";
    // Its fields and labels on the light grey of the dialog.
    EXPECT_GT(screenshot(timer, "quarn-timer-settings.png", 192, 192, 192), 5000);
    EXPECT_TRUE(closesOnEscape(timer));
}

} // namespace
