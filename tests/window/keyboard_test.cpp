// The program on an X display (Xvfb) used by the keyboard, at its smallest
// size and at its first start: Tab reaches every scrollbar and the keys move
// them as a let-go mouse does, a dialog starts on its first scrollbar and
// F1 there opens the help, the song list never scrolls past its last row,
// the window's minimum size keeps every control whole, and the splash does
// not stand over the first start's port dialog. The keys go through the X
// server in order; F1 last opens the help window, so once it shows every key
// before it has been handled, and the window dump written at the end tells
// the state.
#include "song/smf_builder.h"
#include "support/tool.h"
#include "window/program_run.h"

#include <cstdio>
#include <sstream>

namespace {

using programrun::fs::path;

// The first line of the dump that holds `part`, empty when none does.
std::string lineWith(const std::string& dump, const std::string& part) {
    const std::size_t at = dump.find(part);
    if (at == std::string::npos) return "";
    const std::size_t start =
        dump.rfind('\n', at) == std::string::npos ? 0 : dump.rfind('\n', at) + 1;
    return dump.substr(start, dump.find('\n', at) - start);
}

// The number after `name` (as "pos=") in `line`, -1 when it has none.
int field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(name);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size());
}

// The dump's line of the scrollbar placed at client (x, y).
std::string scrollbarAt(const std::string& dump, int x, int y) {
    return lineWith(dump,
                    "SCROLLBAR id=0 rect=" + std::to_string(x) + ',' + std::to_string(y) + ',');
}

class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        display_ = programrun::testDisplay(&why);
        if (display_.empty()) GTEST_SKIP() << why;
        xd_ = programrun::XDisplay(display_);
        ASSERT_TRUE(quarn_.ready());
        dir_ = quarn_.dir();
        const smf::Bytes bytes = programrun::melodySong("Keys");
        for (const char* name : {"a.mid", "b.mid", "c.mid"})
            std::ofstream(dir_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
    }

    void writeProfile(bool portsStored) {
        std::ofstream(dir_ / "quarn.ini")
            << "[Config]\n"
            << (portsStored ? "MidiOutPorts=0\n" : "") << "[Options]\nAutoStart=0\n"
            << "[Devices]\nMidiApi=none\nRecorderFile=" << (dir_ / "rec.mid").string() << "\n";
    }

    // Starts the program with `songs` and waits for its main window.
    void start(const std::vector<std::string>& songs) {
        writeProfile(true);
        std::vector<std::string> args{"--dump-windows", (dir_ / "dump.txt").string()};
        for (const std::string& s : songs)
            args.push_back((dir_ / s).string());
        ASSERT_TRUE(quarn_.start(args, {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}));
        window_ = xd_.windowNamed("^QUARN");
        ASSERT_FALSE(window_.empty()) << "the main window did not appear";
        xd_.x("xdotool windowfocus --sync " + window_);
    }

    void keys(const std::string& names) { xd_.x("xdotool key --delay 30 " + names); }

    // F1 opens the help: once it shows, every key before it was handled.
    void waitForHelp() { ASSERT_FALSE(xd_.windowNamed("^Quarn Help$").empty()) << "no help"; }

    // Ends the program as the session does; the window dump it wrote.
    std::string finish() {
        quarn_.stop(SIGTERM);
        EXPECT_EQ(quarn_.waitForExit(), 0);
        return testsupport::readFile(dir_ / "dump.txt");
    }

    // Opens a dialog of the Options menu by its underlined letter.
    std::string openOptionsDialog(const std::string& letter, const std::string& title) {
        return xd_.pickMenuItem(quarn_.pid(), "alt+o", letter, "^" + title + "$");
    }

    // The window's part of the screen, into build/screenshots/.
    void screenshot(const std::string& window, const char* name) {
        const path shots = path(QUARN_BIN_DIR).parent_path() / "screenshots";
        programrun::fs::create_directories(shots);
        const programrun::Geometry g = xd_.geometry(window);
        xd_.x("import -window root -crop " + std::to_string(g.width) + "x" +
              std::to_string(g.height) + "+" + std::to_string(g.x) + "+" + std::to_string(g.y) +
              " " + (shots / name).string());
    }

    programrun::ProgramCopy quarn_;
    programrun::XDisplay xd_;
    std::string display_, window_;
    path dir_;
};

TEST_F(Keyboard, TabReachesEveryScrollbarOfTheMainWindowAndKeysMoveIt) {
    start({"a.mid"});
    // A click on the window's own background: Tab goes on from its start.
    xd_.x("xdotool mousemove --window " + window_ + " 560 60 click 1");
    // Reading order: the six buttons, Tempo and Volume, the position and
    // Pan, the three selectors, the track table, the song list.
    keys("Tab Tab Tab Tab Tab Tab Tab Right" // the tempo, one up and let go
         " Tab Tab End"                      // by Volume to the position, to the last beat
         " Tab Tab Tab Tab Tab Down"         // by Pan and the selectors to the track table
         " shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Left Left" // Volume
         " Tab Tab Home F1"); // by the position to Pan, to its left end
    waitForHelp();
    const std::string dump = finish();
    const std::string tempo = scrollbarAt(dump, 10, 30);
    EXPECT_EQ(field(tempo, "pos="), 121) << tempo;
    EXPECT_NE(lineWith(dump, "text=\"Tempo: 121\"").size(), 0u) << "the tempo is set on release";
    const std::string position = scrollbarAt(dump, 10, 55);
    EXPECT_EQ(field(position, "pos="), field(position, "range=1,")) << position;
    EXPECT_EQ(field(scrollbarAt(dump, 260, 30), "pos="), 125) << dump; // volume 126 - 2, + 1
    EXPECT_NE(lineWith(dump, "text=\"Vol: 124\"").size(), 0u) << dump;
    EXPECT_EQ(field(scrollbarAt(dump, 260, 55), "pos="), 1) << dump;
    EXPECT_NE(lineWith(dump, "focus SCROLLBAR id=0 rect=260,55").size(), 0u) << dump;
}

TEST_F(Keyboard, TheTimerDialogStartsOnItsScrollbarAndF1OpensItsHelp) {
    start({"a.mid"});
    const std::string dialog = openOptionsDialog("t", "Timer Settings");
    ASSERT_FALSE(dialog.empty()) << "no Timer Settings dialog";
    keys("Right Right Tab End");
    keys("F1");
    const std::string help = xd_.windowNamed("^Quarn Help$");
    ASSERT_FALSE(help.empty()) << "F1 opened no help";
    EXPECT_FALSE(xd_.windowNamed("^Timer Settings$", 1).empty()) << "the dialog stays open";
    // The help out of the way, the dialog with its focused scrollbar.
    xd_.x("xdotool windowmove --sync " + help + " 640 500");
    xd_.x("xdotool windowfocus --sync " + dialog);
    screenshot(dialog, "quarn-timer-focus.png");
    keys("Return");
    const path profile = dir_ / "quarn.ini";
    EXPECT_TRUE(programrun::waitFor([&] {
        const std::string text = testsupport::readFile(profile);
        return text.find("TimerResolution=3") != std::string::npos &&
               text.find("TimerPeriod=15") != std::string::npos;
    })) << testsupport::readFile(profile);
}

TEST_F(Keyboard, TheDelayDialogStartsOnItsScrollbar) {
    start({"a.mid"});
    ASSERT_FALSE(openOptionsDialog("d", "Delay Setting").empty()) << "no Delay Setting dialog";
    keys("Right Page_Down Return"); // 2 + 1 + a page of 61 / 15
    EXPECT_TRUE(programrun::waitFor([&] {
        return testsupport::readFile(dir_ / "quarn.ini").find("Delay=7") != std::string::npos;
    })) << testsupport::readFile(dir_ / "quarn.ini");
}

TEST_F(Keyboard, TheSongListNeverScrollsPastItsLastRow) {
    start({"a.mid", "b.mid", "c.mid"});
    xd_.x("xdotool mousemove --window " + window_ + " 560 60 click 1");
    // The six buttons, the four scrollbars, the three selectors, the track
    // table, the song list.
    keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Down Down End F1");
    waitForHelp();
    const std::string dump = finish();
    const std::string list = lineWith(dump, "LISTBOX id=206 ");
    // The caption above the track table is one row high.
    int x = 0, y = 0, w = 0, caption = 0;
    std::sscanf(lineWith(dump, "text=\"Trk ").c_str(), "window STATIC id=0 rect=%d,%d,%d,%d", &x,
                &y, &w, &caption);
    ASSERT_GT(caption, 0) << dump;
    int lx = 0, ly = 0, lw = 0, lh = 0;
    std::sscanf(list.c_str(), "window LISTBOX id=206 rect=%d,%d,%d,%d", &lx, &ly, &lw, &lh);
    const int rows = lh / caption;
    ASSERT_GE(rows, 2) << list;
    EXPECT_EQ(field(list, "top="), std::max(0, 3 - rows)) << list;
    EXPECT_NE(lineWith(dump, "c.mid\" selected").size(), 0u) << dump;
}

TEST_F(Keyboard, AtItsMinimumSizeEveryControlIsWhole) {
    start({"a.mid"});
    std::string hints = xd_.x("xprop -id " + window_ + " WM_NORMAL_HINTS");
    int minWidth = 0, minHeight = 0;
    const std::size_t at = hints.find("minimum size: ");
    ASSERT_NE(at, std::string::npos) << hints;
    std::sscanf(hints.c_str() + at, "minimum size: %d by %d", &minWidth, &minHeight);
    EXPECT_LE(minWidth, 560) << "no wider than the controls need";
    xd_.x("xdotool windowsize --sync " + window_ + " " + std::to_string(minWidth) + " " +
          std::to_string(minHeight));
    screenshot(window_, "quarn-minimum.png");
    keys("F1");
    waitForHelp();
    const std::string dump = finish();
    const std::string top = lineWith(dump, " client=");
    int clientWidth = 0, clientHeight = 0;
    if (!top.empty())
        std::sscanf(top.c_str() + top.find(" client="), " client=%d,%d", &clientWidth,
                    &clientHeight);
    ASSERT_GT(clientWidth, 0) << dump;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        int x = 0, y = 0, w = 0, h = 0;
        if (line.rfind("window ", 0) != 0 || line.find(" client=") != std::string::npos ||
            std::sscanf(line.c_str() + line.find("rect="), "rect=%d,%d,%d,%d", &x, &y, &w, &h) != 4)
            continue;
        EXPECT_LE(x + w, clientWidth) << line;
        // A combobox's rectangle holds its dropped list.
        if (line.find("COMBOBOX") == std::string::npos) {
            EXPECT_LE(y + h, clientHeight) << line;
        }
    }
}

TEST_F(Keyboard, TheSplashDoesNotStandOverTheFirstPortDialog) {
    writeProfile(false);
    ASSERT_TRUE(
        quarn_.start({(dir_ / "a.mid").string()}, {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}));
    ASSERT_FALSE(xd_.windowNamed("^MIDI Port Selection$").empty()) << "no port dialog";
    // Only the dialog is left on screen while it waits for the user.
    EXPECT_TRUE(programrun::waitFor([&] { return xd_.visibleWindowsOf(quarn_.pid()) == 1; }))
        << xd_.visibleWindowsOf(quarn_.pid()) << " windows shown";
}

} // namespace
