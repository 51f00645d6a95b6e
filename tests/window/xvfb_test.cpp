// The program itself on an X display (Xvfb): it starts, shows its window
// with the song loaded, a click on Start plays the song to the recorder
// device, and a screenshot of the playing window is kept in
// build/screenshots/. SIGTERM closes the window, which writes the window
// inspector's dump.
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

// The program on the test display, playing to the recorder alone, with its
// main window found and the client area's top on the screen.
class XvfbWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        display_ = programrun::testDisplay(&why);
        if (display_.empty()) GTEST_SKIP() << why;
        x_ = "DISPLAY=" + display_ + " ";
        ASSERT_TRUE(quarn_.ready());
        recorder_ = recorderDevice();
        ASSERT_GE(recorder_, 0) << "no recorder device";
    }

    // Starts the program on `bytes` and finds its window.
    void open(const smf::Bytes& bytes) {
        const path dir = quarn_.dir();
        std::ofstream(dir / "quarn.ini")
            << "[Config]\nMidiOutPorts=" << (1 << recorder_)
            << "\n[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\n"
            << "RecorderFile=" << (dir / "recorded.mid").string() << "\n";
        std::ofstream(dir / "song.mid", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(quarn_.start(
            {"--dump-windows", (dir / "dump.txt").string(), (dir / "song.mid").string()},
            {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}));
        const std::string id =
            testsupport::runTool(
                x_ + "timeout 20 xdotool search --sync --onlyvisible --name '^QUARN' | head -1")
                .out;
        ASSERT_FALSE(id.empty()) << "the main window did not appear";
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its first paint
        std::istringstream geometry(
            testsupport::runTool(x_ + "xdotool getwindowgeometry --shell " + id).out);
        for (std::string line; std::getline(geometry, line);) {
            std::sscanf(line.c_str(), "X=%d", &wx_);
            std::sscanf(line.c_str(), "Y=%d", &wy_);
            std::sscanf(line.c_str(), "WIDTH=%d", &ww_);
            std::sscanf(line.c_str(), "HEIGHT=%d", &wh_);
        }
        ASSERT_GE(wx_, 0);
        const path before = dir / "before.png";
        testsupport::runTool(x_ + "import -window root " + before.string());
        top_ = clientTop(before, wx_ + 300, wy_, std::min(wh_, 200));
        ASSERT_GE(top_, 0) << "the window's etched lines were not found";
    }

    // Mouse buttons (1 a click, 4 and 5 the wheel) at client pixel (x, y).
    void click(int x, int y, const std::string& buttons) {
        testsupport::runTool(x_ + "xdotool mousemove " + std::to_string(wx_ + x) + " " +
                             std::to_string(top_ + y) + " " + buttons);
    }

    // Ends the program by SIGTERM; the recording's note-on keys.
    std::vector<int> endAndReadRecording() {
        quarn_.stop(SIGTERM);
        EXPECT_EQ(quarn_.waitForExit(), 0);
        RecordingPresenter boxes;
        bindSongHeader();
        loadSongFromFile(nullptr, (quarn_.dir() / "recorded.mid").string().c_str());
        std::vector<int> keys;
        for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i)
            if ((songHeader->eventList[i].status & 0xF0) == 0x90 && songHeader->eventList[i].data2)
                keys.push_back(songHeader->eventList[i].data1);
        return keys;
    }

    programrun::ProgramCopy quarn_;
    std::string display_, x_;
    int recorder_ = -1;
    int wx_ = -1, wy_ = -1, ww_ = 0, wh_ = 0, top_ = -1;
};

TEST_F(XvfbWindow, StartPlaysTheSongToTheRecorder) {
    ASSERT_NO_FATAL_FAILURE(open(song()));
    click(177, 13, "click 1"); // Start: the button at client (145, 3), 65 x 20
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const path shots = path(QUARN_BIN_DIR).parent_path() / "screenshots";
    programrun::fs::create_directories(shots);
    testsupport::runTool(x_ + "import -window root -crop " + std::to_string(ww_) + "x" +
                         std::to_string(wh_) + "+" + std::to_string(wx_) + "+" +
                         std::to_string(wy_) + " " + (shots / "quarn-playing.png").string());

    const std::vector<int> keys = endAndReadRecording();
    const std::string dump = testsupport::readFile(quarn_.dir() / "dump.txt");
    EXPECT_NE(dump.find("song.mid]\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Xvfb melody"), std::string::npos) << dump;
    EXPECT_FALSE(keys.empty()) << "no note reached the recorder";
}

// Three wheel notches down over the position scrollbar are three beats
// forward and a seek: Resume then plays from the fourth beat.
TEST_F(XvfbWindow, TheWheelOverThePositionScrollbarSeeks) {
    smf::Track melody;
    for (int beat = 0; beat < 16; ++beat)
        melody.event(0, {0x90, static_cast<std::uint8_t>(60 + beat), 100})
            .event(96, {0x80, static_cast<std::uint8_t>(60 + beat), 0});
    melody.end();
    ASSERT_NO_FATAL_FAILURE(open(smf::file(0, 96, {melody})));
    click(60, 64, "click 5 click 5 click 5"); // the position scrollbar: (10, 55), 100 x 18
    click(242, 13, "click 1");                // Resume: (210, 3), 65 x 20
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<int> keys = endAndReadRecording();
    ASSERT_FALSE(keys.empty()) << "nothing was played";
    EXPECT_EQ(keys.front(), 63) << "played from beat 4";
}

} // namespace
