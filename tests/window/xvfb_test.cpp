// The program itself on an X display (Xvfb): it starts, shows its window
// with the song loaded, a click on Start plays the song to the recorder
// device, and a screenshot of the playing window is kept in
// build/screenshots/. SIGTERM closes the window, which writes the window
// inspector's dump.
#include "platform/user/message_box.h"
#include "song/smf_builder.h"
#include "song/song_file.h"
#include "song/song_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

bool haveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

smf::Bytes song() {
    smf::Track conductor;
    conductor.tempo(0, 500000).end();
    smf::Track melody;
    melody.text(0, 0x03, "Xvfb melody").event(0, {0xC0, 0});
    for (int i = 0; i < 32; ++i)
        melody.event(0, {0x90, static_cast<std::uint8_t>(60 + i % 12), 100})
            .event(48, {0x80, static_cast<std::uint8_t>(60 + i % 12), 0});
    melody.end();
    return smf::file(1, 96, {conductor, melody});
}

// The index of the recorder among the devices, as quarn-play lists them.
int recorderDevice() {
    const std::string list = run(std::string(QUARN_BIN_DIR) + "/quarn-play --list-devices");
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("MIDI Recorder") != std::string::npos) return std::atoi(line.c_str());
    return -1;
}

// The client area's top in the screenshot: the window draws a light line
// (224, 224, 224) at its client y 0, a dark one (128) at 25 and a light one
// at 26; the menu bar above has none of that.
int clientTop(const fs::path& shot, int x, int top, int height) {
    const std::string txt =
        run("convert " + shot.string() + " -crop 1x" + std::to_string(height) + "+" +
            std::to_string(x) + "+" + std::to_string(top) + " +repage -depth 8 txt:-");
    std::vector<int> grey(static_cast<std::size_t>(height), -1);
    std::istringstream lines(txt);
    std::string line;
    while (std::getline(lines, line)) {
        int px = 0, py = 0, r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &px, &py, &r, &g, &b) == 5 &&
            py < height && r == g && g == b)
            grey[static_cast<std::size_t>(py)] = r;
    }
    for (int y = 0; y + 26 < height; ++y)
        if (grey[y] == 224 && grey[y + 25] == 128 && grey[y + 26] == 224) return top + y;
    return -1;
}

class XvfbWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("QUARN_TEST_DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display: scripts/test.sh starts Xvfb and sets QUARN_TEST_DISPLAY";
        if (!haveCommand("xdotool") || !haveCommand("import") || !haveCommand("convert"))
            GTEST_SKIP() << "xdotool and ImageMagick are needed (scripts/debian-packages.txt)";
        display_ = display;
        char pattern[] = "/tmp/quarn-xvfb-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The program keeps its profile beside itself: a copy of it in a
        // folder of the test's own, with the libraries and data beside it.
        const fs::path bin = QUARN_BIN_DIR;
        fs::copy_file(bin / "quarn", dir_ / "quarn");
        for (const auto& entry : fs::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".so") != std::string::npos || name == "gmsnds.tab")
                fs::create_symlink(entry.path(), dir_ / name);
        }
        recorder_ = recorderDevice();
        ASSERT_GE(recorder_, 0) << "no recorder device";
        std::ofstream profile(dir_ / "quarn.ini");
        profile << "[Config]\nMidiOutPorts=" << (1 << recorder_) << "\n"
                << "[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\nRecorderFile="
                << (dir_ / "recorded.mid").string() << "\n";
        const smf::Bytes bytes = song();
        std::ofstream(dir_ / "song.mid", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    void start() {
        const std::string program = (dir_ / "quarn").string();
        const std::string dump = (dir_ / "dump.txt").string();
        const std::string songPath = (dir_ / "song.mid").string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0 &&
                std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("DISPLAY=" + display_);
        env.push_back("QT_QPA_PLATFORM=xcb");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const char* argv[] = {program.c_str(), "--dump-windows", dump.c_str(), songPath.c_str(),
                              nullptr};
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), nullptr, nullptr,
                              const_cast<char* const*>(argv), envp.data()),
                  0);
    }

    std::string x(const std::string& command) { return run("DISPLAY=" + display_ + " " + command); }

    // Waits for the program to end; its exit status, or -1 after 20 s.
    int waitForExit() {
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    std::string display_;
    fs::path dir_;
    int recorder_ = -1;
    pid_t pid_ = -1;
};

TEST_F(XvfbWindow, StartPlaysTheSongToTheRecorder) {
    start();
    const std::string id =
        x("timeout 20 xdotool search --sync --onlyvisible --name '^QUARN' | head -1");
    ASSERT_FALSE(id.empty()) << "the main window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // first paint
    const std::string geometry = x("xdotool getwindowgeometry --shell " + id);
    int wx = -1, wy = -1, ww = 0, wh = 0;
    std::istringstream g(geometry);
    std::string line;
    while (std::getline(g, line)) {
        std::sscanf(line.c_str(), "X=%d", &wx);
        std::sscanf(line.c_str(), "Y=%d", &wy);
        std::sscanf(line.c_str(), "WIDTH=%d", &ww);
        std::sscanf(line.c_str(), "HEIGHT=%d", &wh);
    }
    ASSERT_GE(wx, 0) << geometry;
    const fs::path shots = fs::path(QUARN_BIN_DIR).parent_path() / "screenshots";
    fs::create_directories(shots);
    const fs::path before = dir_ / "before.png";
    x("import -window root " + before.string());
    const int top = clientTop(before, wx + 300, wy, std::min(wh, 200));
    ASSERT_GE(top, 0) << "the window's etched lines were not found";

    // Start: the button at client (145, 3), 65 x 20.
    x("xdotool mousemove " + std::to_string(wx + 177) + " " + std::to_string(top + 13) +
      " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    x("import -window root " + (shots / "quarn-playing.png").string());

    ::kill(pid_, SIGTERM);
    EXPECT_EQ(waitForExit(), 0);

    const std::string dump = readFile(dir_ / "dump.txt");
    EXPECT_NE(dump.find("song.mid]\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Xvfb melody"), std::string::npos) << dump;

    // The recorder's file holds the notes that were sent.
    RecordingPresenter boxes;
    bindSongHeader();
    loadSongFromFile(nullptr, (dir_ / "recorded.mid").string().c_str());
    int notes = 0;
    for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i)
        if ((songHeader->eventList[i].status & 0xF0) == 0x90 && songHeader->eventList[i].data2)
            ++notes;
    EXPECT_GT(notes, 0) << "no note reached the recorder";
}

} // namespace
