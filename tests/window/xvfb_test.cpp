// The program itself on an X display (Xvfb): it starts, shows its window
// with the song loaded, a click on Start plays the song to the recorder
// device, a song-list file on the command line is stepped through with
// Next, and screenshots of the window are kept in build/screenshots/. SIGTERM closes the window,
// which writes the window inspector's dump.
#include "platform/user/message_box.h"
#include "program_run.h"
#include "song/smf_builder.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "support/tool.h"

#include <cstdio>
#include <sstream>

namespace {

using programrun::fs::path;

bool haveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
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
    const std::string list =
        testsupport::runTool(std::string(QUARN_BIN_DIR) + "/quarn-play --list-devices").out;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("MIDI Recorder") != std::string::npos) return std::atoi(line.c_str());
    return -1;
}

// The client area's top in the screenshot: the window draws a light line
// (224, 224, 224) at its client y 0, a dark one (128) at 25 and a light one
// at 26; the menu bar above has none of that.
int clientTop(const path& shot, int x, int top, int height) {
    const std::string txt =
        testsupport::runTool("convert " + shot.string() + " -crop 1x" + std::to_string(height) +
                             "+" + std::to_string(x) + "+" + std::to_string(top) +
                             " +repage -depth 8 txt:-")
            .out;
    std::vector<int> grey(static_cast<std::size_t>(height), -1);
    std::istringstream lines(txt);
    std::string line;
    while (std::getline(lines, line)) {
        int px = 0, py = 0, r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &px, &py, &r, &g, &b) == 5 && py >= 0 &&
            py < height && r == g && g == b)
            grey[static_cast<std::size_t>(py)] = r;
    }
    for (int y = 0; y + 26 < height; ++y)
        if (grey[y] == 224 && grey[y + 25] == 128 && grey[y + 26] == 224) return top + y;
    return -1;
}

// The program copy on the test's X display, its profile sending to the
// recorder device; once shown, the main window's place and client top.
class XvfbWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("QUARN_TEST_DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display: scripts/test.sh starts Xvfb and sets QUARN_TEST_DISPLAY";
        if (!haveCommand("xdotool") || !haveCommand("import") || !haveCommand("convert"))
            GTEST_SKIP() << "xdotool and ImageMagick are needed (scripts/debian-packages.txt)";
        display_ = display;
        x_ = "DISPLAY=" + display_ + " ";
        ASSERT_TRUE(quarn_.ready());
        const int recorder = recorderDevice();
        ASSERT_GE(recorder, 0) << "no recorder device";
        std::ofstream(dir() / "quarn.ini")
            << "[Config]\nMidiOutPorts=" << (1 << recorder)
            << "\n[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\n"
            << "RecorderFile=" << (dir() / "recorded.mid").string() << "\n";
    }

    const path& dir() const { return quarn_.dir(); }

    void writeSong(const path& file) {
        const smf::Bytes bytes = song();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Starts the program with `args` and waits for its main window; false
    // when it did not appear or its client area was not found.
    bool startShown(const std::vector<std::string>& args) {
        if (!quarn_.start(args, {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"})) return false;
        id_ = testsupport::runTool(
                  x_ + "timeout 20 xdotool search --sync --onlyvisible --name '^QUARN' | head -1")
                  .out;
        while (!id_.empty() && id_.back() == '\n')
            id_.pop_back();
        if (id_.empty()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its first paint
        std::istringstream geometry(
            testsupport::runTool(x_ + "xdotool getwindowgeometry --shell " + id_).out);
        for (std::string line; std::getline(geometry, line);) {
            std::sscanf(line.c_str(), "X=%d", &wx_);
            std::sscanf(line.c_str(), "Y=%d", &wy_);
            std::sscanf(line.c_str(), "WIDTH=%d", &ww_);
            std::sscanf(line.c_str(), "HEIGHT=%d", &wh_);
        }
        if (wx_ < 0) return false;
        const path before = dir() / "before.png";
        testsupport::runTool(x_ + "import -window root " + before.string());
        top_ = clientTop(before, wx_ + 300, wy_, std::min(wh_, 200));
        return top_ >= 0;
    }

    // A click at client pixel (cx, cy) of the main window.
    void click(int cx, int cy) {
        testsupport::runTool(x_ + "xdotool mousemove " + std::to_string(wx_ + cx) + " " +
                             std::to_string(top_ + cy) + " click 1");
    }

    // The main window as it is now, kept in build/screenshots/.
    void screenshot(const char* name) {
        const path shots = path(QUARN_BIN_DIR).parent_path() / "screenshots";
        programrun::fs::create_directories(shots);
        testsupport::runTool(x_ + "import -window root -crop " + std::to_string(ww_) + "x" +
                             std::to_string(wh_) + "+" + std::to_string(wx_) + "+" +
                             std::to_string(wy_) + " " + (shots / name).string());
    }

    // Waits up to 5 s for the title to become `wanted`; the last title seen.
    std::string waitForTitle(const std::string& wanted) {
        std::string title;
        for (int i = 0; i < 50 && title != wanted; ++i) {
            title = testsupport::runTool(x_ + "xdotool getwindowname " + id_).out;
            while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
                title.pop_back();
            if (title != wanted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return title;
    }

    // SIGTERM closes the window, which writes the dump; its text.
    std::string stopAndReadDump() {
        quarn_.stop(SIGTERM);
        EXPECT_EQ(quarn_.waitForExit(), 0);
        return testsupport::readFile(dir() / "dump.txt");
    }

    programrun::ProgramCopy quarn_;
    std::string display_, x_, id_;
    int wx_ = -1, wy_ = -1, ww_ = 0, wh_ = 0, top_ = -1;
};

TEST_F(XvfbWindow, StartPlaysTheSongToTheRecorder) {
    writeSong(dir() / "song.mid");
    ASSERT_TRUE(startShown(
        {"--dump-windows", (dir() / "dump.txt").string(), (dir() / "song.mid").string()}))
        << "the main window did not appear, or its etched lines were not found";

    click(177, 13); // Start: the button at client (145, 3), 65 x 20
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    screenshot("quarn-playing.png");

    const std::string dump = stopAndReadDump();
    EXPECT_NE(dump.find("song.mid]\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Xvfb melody"), std::string::npos) << dump;

    // The recorder's file holds the notes that were sent.
    RecordingPresenter boxes;
    bindSongHeader();
    loadSongFromFile(nullptr, (dir() / "recorded.mid").string().c_str());
    int notes = 0;
    for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i)
        if ((songHeader->eventList[i].status & 0xF0) == 0x90 && songHeader->eventList[i].data2)
            ++notes;
    EXPECT_GT(notes, 0) << "no note reached the recorder";
}

// A song-list file given on the command line opens as a list, its first
// song loaded; Next steps through it and wraps around.
TEST_F(XvfbWindow, AListFileFromTheCommandLineStepsWithNext) {
    std::vector<std::string> songs;
    programrun::fs::create_directories(dir() / "songs");
    for (const char* name : {"first song.mid", "second.mid", "third.mid", "fourth.mid"}) {
        songs.push_back((dir() / "songs" / name).string());
        writeSong(songs.back());
    }
    // Entries relative to the list's folder, and one with its full path.
    std::ofstream(dir() / "songs" / "evening.sls", std::ios::binary)
        << "first song.mid\r\nsecond.mid\r\n./third.mid\r\n"
        << songs[3] << "\r\n";

    ASSERT_TRUE(startShown({"--dump-windows", (dir() / "dump.txt").string(),
                            (dir() / "songs" / "evening.sls").string()}))
        << "the main window did not appear, or its etched lines were not found";
    EXPECT_EQ(waitForTitle("QUARN - [" + songs[0] + "]"), "QUARN - [" + songs[0] + "]");
    for (std::size_t step : {1u, 2u, 3u, 0u}) {
        click(312, 13); // Next: the button at client (280, 3), 65 x 20
        const std::string wanted = "QUARN - [" + songs[step] + "]";
        EXPECT_EQ(waitForTitle(wanted), wanted) << "Next to entry " << step;
    }
    screenshot("quarn-song-list.png");

    const std::string dump = stopAndReadDump();
    for (const std::string& s : songs)
        EXPECT_NE(dump.find("\"" + s + "\""), std::string::npos) << s << "\n" << dump;
}

} // namespace
