// A second start of the program itself on an X display (Xvfb): it hands its
// song to the running copy and ends at once without a window; without a
// song it brings the running window to the front. A stale socket file does
// not stop the first copy, junk on the socket changes nothing, and of two
// copies started at once one runs on with both songs.
#include "song/smf_builder.h"
#include "support/tool.h"
#include "window/program_run.h"

#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

using programrun::fs::path;

void writeSong(const path& file, const char* name) {
    smf::Track melody;
    melody.text(0, 0x03, name).event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    const smf::Bytes bytes = smf::file(0, 96, {melody});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

sockaddr_un addressOf(const path& socket) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
    return addr;
}

class HandOff : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* d = std::getenv("QUARN_TEST_DISPLAY");
        if (!d || !*d)
            GTEST_SKIP() << "no X display: scripts/test.sh starts Xvfb and sets QUARN_TEST_DISPLAY";
        if (!programrun::haveCommand("xdotool") || !programrun::haveCommand("xwininfo"))
            GTEST_SKIP()
                << "xdotool and xwininfo (x11-utils) are needed (scripts/debian-test-packages.txt)";
        display_ = d;
        ASSERT_TRUE(first_.ready() && second_.ready());
        // Either copy may be the one that runs.
        for (const programrun::ProgramCopy* copy : {&first_, &second_})
            std::ofstream(copy->dir() / "quarn.ini")
                << "[Config]\nMidiOutPorts=0\n[Options]\nAutoStart=0\nAutoLoad=0\n"
                << "[Devices]\nMidiApi=none\n";
        ::chmod(runtime_.path().c_str(), 0700);
        std::error_code ec;
        programrun::fs::create_symlink(path(QUARN_BIN_DIR) / "quarn-help.html",
                                       first_.dir() / "quarn-help.html", ec);
        env_ = {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                "XDG_RUNTIME_DIR=" + runtime_.path().string()};
        writeSong(songs_ / "first.mid", "First");
        writeSong(songs_ / "second song.mid", "Second");
    }
    std::string x(const std::string& command) { return programrun::XDisplay(display_).x(command); }
    // The id of the visible window whose name matches, waiting up to 20 s.
    std::string windowNamed(const std::string& pattern) {
        return programrun::XDisplay(display_).windowNamed(pattern);
    }
    // Top-level windows from the bottom of the stack to the top.
    std::vector<long> stacking() {
        std::vector<long> ids;
        std::istringstream lines(x("xwininfo -root -children"));
        for (std::string line; std::getline(lines, line);) {
            unsigned long id = 0;
            if (std::sscanf(line.c_str(), " 0x%lx", &id) == 1) ids.push_back(static_cast<long>(id));
        }
        std::reverse(ids.begin(), ids.end()); // xwininfo lists the top first
        return ids;
    }
    static long position(const std::vector<long>& order, const std::string& id) {
        const long wanted = std::strtol(id.c_str(), nullptr, 10);
        const auto it = std::find(order.begin(), order.end(), wanted);
        return it == order.end() ? -1 : it - order.begin();
    }
    // A second start; its exit status, or -1 when it did not end.
    int secondStart(const std::vector<std::string>& args) {
        if (!second_.start(args, env_)) return -1;
        return second_.waitForExit();
    }

    std::string display_;
    testsupport::TempDir runtime_{"quarn-runtime"};
    testsupport::TempDir songsDir_{"quarn-songs"};
    const path& songs_ = songsDir_.path();
    programrun::ProgramCopy first_, second_;
    std::vector<std::string> env_;
};

TEST_F(HandOff, ASecondStartHandsItsSongOverAndEndsWithoutAWindow) {
    // A socket file left by a copy that crashed: the first copy takes it over.
    const path folder = runtime_.path() / "quarn";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const sockaddr_un stale = addressOf(folder / "quarn.socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&stale), sizeof stale), 0);
    ::close(fd);

    ASSERT_TRUE(first_.start(
        {"--dump-windows", (first_.dir() / "dump.txt").string(), (songs_ / "first.mid").string()},
        env_));
    ASSERT_FALSE(windowNamed("^QUARN - \\[.*/first\\.mid\\]$").empty());
    // The first start names its program directory in its WIN.INI.
    EXPECT_NE(testsupport::readFile(first_.dir() / "config/quarn/win.ini")
                  .find("WDir=" + first_.dir().string()),
              std::string::npos);

    // Junk first: the running copy drops it.
    const int junk = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(junk, reinterpret_cast<const sockaddr*>(&stale), sizeof stale), 0);
    (void)!::send(junk, "not a hand-off", 14, MSG_NOSIGNAL);
    ::close(junk);

    // A relative path, taken from the folder the second copy starts in.
    const std::string cwd = programrun::fs::current_path().string();
    programrun::fs::current_path(songs_);
    const int status = secondStart({"second song.mid"});
    programrun::fs::current_path(cwd);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(windowNamed("^QUARN - \\[.*/second song\\.mid\\]$").empty())
        << "the running copy did not load the handed song";
    // Only the first copy's window is there, once its splash has gone.
    EXPECT_TRUE(programrun::waitFor(
        [&] { return x("xdotool search --onlyvisible --name '^QUARN' | wc -l") == "1\n"; }));

    first_.stop(SIGTERM);
    EXPECT_EQ(first_.waitForExit(), 0);
    const std::string dump = testsupport::readFile(first_.dir() / "dump.txt");
    EXPECT_NE(dump.find("item 0 \"" + (songs_ / "first.mid").string() + "\""), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("item 1 \"" + (songs_ / "second song.mid").string() + "\" selected"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("not a hand-off"), std::string::npos);
}

TEST_F(HandOff, ASecondStartWithoutASongRaisesTheRunningWindow) {
    ASSERT_TRUE(first_.start({}, env_));
    const std::string main = windowNamed("^QUARN");
    ASSERT_FALSE(main.empty());
    // F1 opens the help viewer, a window of its own above the main window;
    // a click on the window's grey at the right gives it the keyboard.
    x("xdotool mousemove --window " + main + " 560 80 click 1");
    const std::string help = programrun::XDisplay(display_).pressForWindow("F1", "^Quarn Help$");
    ASSERT_FALSE(help.empty()) << "F1 did not open the help viewer";
    ASSERT_LT(position(stacking(), main), position(stacking(), help));

    EXPECT_EQ(secondStart({}), 0);
    const bool raised = programrun::waitFor([&] {
        const std::vector<long> order = stacking();
        return position(order, main) > position(order, help);
    });
    EXPECT_TRUE(raised) << "the running window was not brought to the front";
    first_.stop(SIGTERM);
    EXPECT_EQ(first_.waitForExit(), 0);
}

TEST_F(HandOff, OfTwoCopiesStartedAtOnceOneRunsWithBothSongs) {
    const path firstDump = first_.dir() / "dump.txt", secondDump = second_.dir() / "dump.txt";
    ASSERT_TRUE(first_.start(
        {"--dump-windows", firstDump.string(), (songs_ / "first.mid").string()}, env_));
    ASSERT_TRUE(second_.start(
        {"--dump-windows", secondDump.string(), (songs_ / "second song.mid").string()}, env_));
    ASSERT_FALSE(windowNamed("^QUARN").empty());
    // One of the two hands over and ends; the other runs on with both songs.
    int firstEnded = -1, secondEnded = -1;
    for (int i = 0; i < 200 && firstEnded == -1 && secondEnded == -1; ++i) {
        firstEnded = first_.waitForExitWithin(0);
        secondEnded = second_.waitForExitWithin(1);
    }
    // One window once the running copy's splash has gone (xdotool's names
    // ignore case, and the splash is called "quarn").
    EXPECT_TRUE(programrun::waitFor(
        [&] { return x("xdotool search --onlyvisible --name '^QUARN' | wc -l") == "1\n"; }));
    ASSERT_TRUE((firstEnded == -1) != (secondEnded == -1)) << firstEnded << " " << secondEnded;
    EXPECT_EQ(firstEnded == -1 ? secondEnded : firstEnded, 0);
    programrun::ProgramCopy& running = firstEnded == -1 ? first_ : second_;
    const std::string handed = firstEnded == -1 ? "second song" : "first";
    EXPECT_FALSE(windowNamed("^QUARN - \\[.*/" + handed + "\\.mid\\]$").empty());
    running.stop(SIGTERM);
    EXPECT_EQ(running.waitForExit(), 0);
    const std::string dump = testsupport::readFile(firstEnded == -1 ? firstDump : secondDump);
    EXPECT_NE(dump.find((songs_ / "first.mid").string()), std::string::npos) << dump;
    EXPECT_NE(dump.find((songs_ / "second song.mid").string()), std::string::npos) << dump;
}

} // namespace
