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

TEST(XvfbWindow, StartPlaysTheSongToTheRecorder) {
    std::string why;
    const std::string display = programrun::testDisplay(&why);
    if (display.empty()) GTEST_SKIP() << why;
    const std::string x = "DISPLAY=" + display + " ";

    programrun::ProgramCopy quarn;
    ASSERT_TRUE(quarn.ready());
    const int recorder = recorderDevice();
    ASSERT_GE(recorder, 0) << "no recorder device";
    const path dir = quarn.dir();
    std::ofstream(dir / "quarn.ini") << "[Config]\nMidiOutPorts=" << (1 << recorder)
                                     << "\n[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\n"
                                     << "RecorderFile=" << (dir / "recorded.mid").string() << "\n";
    const smf::Bytes bytes = song();
    std::ofstream(dir / "song.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    ASSERT_TRUE(
        quarn.start({"--dump-windows", (dir / "dump.txt").string(), (dir / "song.mid").string()},
                    {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}));
    const std::string id =
        testsupport::runTool(
            x + "timeout 20 xdotool search --sync --onlyvisible --name '^QUARN' | head -1")
            .out;
    ASSERT_FALSE(id.empty()) << "the main window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its first paint
    int wx = -1, wy = -1, ww = 0, wh = 0;
    std::istringstream geometry(
        testsupport::runTool(x + "xdotool getwindowgeometry --shell " + id).out);
    for (std::string line; std::getline(geometry, line);) {
        std::sscanf(line.c_str(), "X=%d", &wx);
        std::sscanf(line.c_str(), "Y=%d", &wy);
        std::sscanf(line.c_str(), "WIDTH=%d", &ww);
        std::sscanf(line.c_str(), "HEIGHT=%d", &wh);
    }
    ASSERT_GE(wx, 0);
    const path before = dir / "before.png";
    testsupport::runTool(x + "import -window root " + before.string());
    const int top = clientTop(before, wx + 300, wy, std::min(wh, 200));
    ASSERT_GE(top, 0) << "the window's etched lines were not found";

    // Start: the button at client (145, 3), 65 x 20.
    testsupport::runTool(x + "xdotool mousemove " + std::to_string(wx + 177) + " " +
                         std::to_string(top + 13) + " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const path shots = path(QUARN_BIN_DIR).parent_path() / "screenshots";
    programrun::fs::create_directories(shots);
    testsupport::runTool(x + "import -window root -crop " + std::to_string(ww) + "x" +
                         std::to_string(wh) + "+" + std::to_string(wx) + "+" + std::to_string(wy) +
                         " " + (shots / "quarn-playing.png").string());

    quarn.stop(SIGTERM);
    EXPECT_EQ(quarn.waitForExit(), 0);
    const std::string dump = testsupport::readFile(dir / "dump.txt");
    EXPECT_NE(dump.find("song.mid]\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Xvfb melody"), std::string::npos) << dump;

    // The recorder's file holds the notes that were sent.
    RecordingPresenter boxes;
    bindSongHeader();
    loadSongFromFile(nullptr, (dir / "recorded.mid").string().c_str());
    int notes = 0;
    for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i)
        if ((songHeader->eventList[i].status & 0xF0) == 0x90 && songHeader->eventList[i].data2)
            ++notes;
    EXPECT_GT(notes, 0) << "no note reached the recorder";
}

} // namespace
