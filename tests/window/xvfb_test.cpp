// The program itself on an X display (Xvfb): it starts, shows its window
// with the song loaded, a click on Start plays the song to the recorder
// device, a song-list file on the command line is stepped with Next, and
// screenshots of the window are kept in
// build/screenshots/. SIGTERM closes the window, which writes the window
// inspector's dump.
#include "platform/user/message_box.h"
#include "song/smf_builder.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "support/presenters.h"
#include "support/tool.h"
#include "window/program_run.h"

#include <cstdio>
#include <sstream>

namespace {

using programrun::fs::path;

smf::Bytes song() {
    return programrun::melodySong("Xvfb melody");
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

// The program's window on the test's display: its place on the screen and
// the screen y of its client area's top.
struct ShownWindow {
    int x = -1, y = -1, width = 0, height = 0, clientTop = -1;
};

class XvfbWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        display = programrun::testDisplay(&why);
        if (display.empty()) GTEST_SKIP() << why;
        x = "DISPLAY=" + display + " ";
        ASSERT_TRUE(quarn.ready());
        recorder = recorderDevice();
        ASSERT_GE(recorder, 0) << "no recorder device";
        dir = quarn.dir();
        std::ofstream(dir / "quarn.ini")
            << "[Config]\nMidiOutPorts=" << (1 << recorder)
            << "\n[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\n"
            << "RecorderFile=" << (dir / "recorded.mid").string() << "\n";
    }

    void writeSong(const smf::Bytes& bytes) {
        std::ofstream(dir / "song.mid", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Starts the program with the song and waits for its window.
    ShownWindow start() { return start((dir / "song.mid").string()); }

    // Starts the program with `file` and waits for its window.
    ShownWindow start(const std::string& file) {
        ShownWindow shown;
        EXPECT_TRUE(quarn.start({"--dump-windows", (dir / "dump.txt").string(), file},
                                {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}));
        id = testsupport::runTool(
                 x + "timeout 20 xdotool search --sync --onlyvisible --name '^QUARN' | head -1")
                 .out;
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        EXPECT_FALSE(id.empty()) << "the main window did not appear";
        if (id.empty()) return shown;
        // Its place, once its first paint shows the etched lines.
        programrun::waitFor(
            [&] {
                const programrun::Geometry g = programrun::XDisplay(display).geometry(id);
                shown.x = g.x;
                shown.y = g.y;
                shown.width = g.width;
                shown.height = g.height;
                const path before = dir / "before.png";
                testsupport::runTool(x + "import -window root " + before.string());
                shown.clientTop =
                    clientTop(before, shown.x + 300, shown.y, std::min(shown.height, 200));
                return shown.clientTop >= 0;
            },
            10);
        EXPECT_GE(shown.clientTop, 0) << "the window's etched lines were not found";
        return shown;
    }

    // A click at client pixel (cx, cy); other buttons: 4 and 5 are the wheel.
    // The program takes input in the order it was given, so no wait follows.
    void click(const ShownWindow& w, int cx, int cy, const std::string& buttons = "click 1") {
        testsupport::runTool(x + "xdotool mousemove " + std::to_string(w.x + cx) + " " +
                             std::to_string(w.clientTop + cy) + " " + buttons);
    }

    // Loads what the recorder has written so far (it keeps its file a whole
    // song at every write) into songHeader; the notes it holds.
    int loadRecording() {
        RecordingPresenter quiet;
        bindSongHeader();
        loadSongFromFile(nullptr, (dir / "recorded.mid").string().c_str());
        int notes = 0;
        for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i)
            if ((songHeader->eventList[i].status & 0xF0) == 0x90 && songHeader->eventList[i].data2)
                ++notes;
        return notes;
    }

    // Waits until the recorder has written at least `notes` notes.
    bool waitForRecordedNotes(int notes) {
        return programrun::waitFor([&] { return loadRecording() >= notes; });
    }

    void screenshot(const ShownWindow& w, const char* name) {
        const path shots = path(QUARN_BIN_DIR).parent_path() / "screenshots";
        programrun::fs::create_directories(shots);
        testsupport::runTool(x + "import -window root -crop " + std::to_string(w.width) + "x" +
                             std::to_string(w.height) + "+" + std::to_string(w.x) + "+" +
                             std::to_string(w.y) + " " + (shots / name).string());
    }

    // Waits up to 20 s for the window's title to become `wanted`; the last
    // title seen.
    std::string waitForTitle(const std::string& wanted) {
        std::string title;
        programrun::waitFor([&] {
            title = testsupport::runTool(x + "xdotool getwindowname " + id).out;
            while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
                title.pop_back();
            return title == wanted;
        });
        return title;
    }

    // Ends the program as the session would and loads the recorder's file.
    void stopAndLoadRecording() {
        quarn.stop(SIGTERM);
        EXPECT_EQ(quarn.waitForExit(), 0);
        loadRecording();
    }

    programrun::ProgramCopy quarn;
    std::string display, x, id;
    int recorder = -1;
    path dir;
};

TEST_F(XvfbWindow, StartPlaysTheSongToTheRecorder) {
    writeSong(song());
    const ShownWindow w = start();
    ASSERT_GE(w.clientTop, 0);

    // Start: the button at client (145, 3), 65 x 20.
    click(w, 177, 13);
    // A few beats in: the activity columns and the position have moved.
    EXPECT_TRUE(waitForRecordedNotes(8)) << "no note reached the recorder";
    screenshot(w, "quarn-playing.png");

    stopAndLoadRecording();
    const std::string dump = testsupport::readFile(dir / "dump.txt");
    EXPECT_NE(dump.find("song.mid]\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Xvfb melody"), std::string::npos) << dump;

    // The recorder's file holds the notes that were sent.
    int notes = 0;
    for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i)
        if ((songHeader->eventList[i].status & 0xF0) == 0x90 && songHeader->eventList[i].data2)
            ++notes;
    EXPECT_GT(notes, 0) << "no note reached the recorder";
}

TEST_F(XvfbWindow, APatchChosenByKeyboardIsWhatThePlayedTrackSends) {
    smf::Track conductor;
    conductor.tempo(0, 500000).end();
    smf::Track piano;
    piano.text(0, 0x03, "Piano").event(0, {0xC0, 5});
    for (int i = 0; i < 16; ++i)
        piano.event(0, {0x90, static_cast<std::uint8_t>(60 + i % 12), 100})
            .event(48, {0x80, static_cast<std::uint8_t>(60 + i % 12), 0});
    piano.end();
    smf::Track strings;
    strings.text(0, 0x03, "Strings").event(0, {0xC1, 48}).event(0, {0x91, 55, 80});
    strings.event(768, {0x81, 55, 0}).end();
    writeSong(smf::file(1, 96, {conductor, piano, strings}));
    const ShownWindow w = start();
    ASSERT_GE(w.clientTop, 0);

    // The piano's row: the table starts at client y 130, its first row level
    // with the caption; a row is a line of the list's font (14 to 20 pixels).
    click(w, 200, 153);
    // Into the patch chooser's field (client (320, 80), 220 wide), then three
    // times the Down key: programs 1, 2 and 3 in turn.
    click(w, 420, 90);
    testsupport::runTool(x + "xdotool key Down Down Down");
    // Two pages down on the volume scrollbar (client (260, 30), 100 wide):
    // 126 becomes 110.
    click(w, 290, 39);
    click(w, 290, 39);
    screenshot(w, "quarn-overrides.png");

    click(w, 177, 13); // Start
    EXPECT_TRUE(waitForRecordedNotes(1)) << "nothing was played";
    stopAndLoadRecording();
    std::vector<int> programs;
    for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i) {
        const SeqEvent& e = songHeader->eventList[i];
        if (e.status == 0xC0) programs.push_back(e.data1);
    }
    // Each key sent its program at once; playing, the song's program 5 went
    // out as the chosen one.
    EXPECT_EQ(programs, (std::vector<int>{0, 1, 2, 2}));
}

// The built-in synth, rendering into a file, plays the song the window
// starts, and the program ends cleanly: under ThreadSanitizer this is the
// run that opens FluidSynth and its GLib beside the window's threads.
TEST_F(XvfbWindow, TheSynthPlaysTheSongIntoItsAudioFile) {
    const path wav = dir / "synth.wav";
    std::ofstream(dir / "quarn.ini")
        << "[Config]\nMidiOutPorts=1\n[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\n"
        << "AudioDriver=file\nAudioFile=" << wav.string() << "\n";
    writeSong(song());
    const ShownWindow w = start();
    ASSERT_GE(w.clientTop, 0);
    click(w, 177, 13); // Start
    // A second of sound: 44100 frames of two 16-bit channels.
    EXPECT_TRUE(programrun::waitFor([&] {
        std::error_code ec;
        return programrun::fs::file_size(wav, ec) > 4 * 44100 && !ec;
    })) << "the synth wrote no sound";
    quarn.stop(SIGTERM);
    EXPECT_EQ(quarn.waitForExit(), 0);
    const std::string bytes = testsupport::readFile(wav);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_NE(bytes.find_first_not_of('\0', 44), std::string::npos) << "only silence";
}

// Three wheel notches down over the position scrollbar are three beats
// forward and a seek: Resume then plays from the fourth beat.
TEST_F(XvfbWindow, TheWheelOverThePositionScrollbarSeeks) {
    smf::Track melody;
    for (int beat = 0; beat < 16; ++beat)
        melody.event(0, {0x90, static_cast<std::uint8_t>(60 + beat), 100})
            .event(96, {0x80, static_cast<std::uint8_t>(60 + beat), 0});
    melody.end();
    writeSong(smf::file(0, 96, {melody}));
    const ShownWindow w = start();
    ASSERT_GE(w.clientTop, 0);
    click(w, 60, 64, "click 5 click 5 click 5"); // the position scrollbar: (10, 55), 100 x 18
    click(w, 242, 13);                           // Resume: (210, 3), 65 x 20
    EXPECT_TRUE(waitForRecordedNotes(1)) << "nothing was played";
    stopAndLoadRecording();
    std::vector<int> keys;
    for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i)
        if ((songHeader->eventList[i].status & 0xF0) == 0x90 && songHeader->eventList[i].data2)
            keys.push_back(songHeader->eventList[i].data1);
    ASSERT_FALSE(keys.empty()) << "nothing was played";
    EXPECT_EQ(keys.front(), 63) << "played from beat 4";
}

// A song-list file given on the command line opens as a list, its first
// song loaded; Next steps through it and wraps around.
TEST_F(XvfbWindow, AListFileFromTheCommandLineStepsWithNext) {
    const smf::Bytes bytes = song();
    std::vector<std::string> songs;
    programrun::fs::create_directories(dir / "songs");
    for (const char* name : {"first song.mid", "second.mid", "third.mid", "fourth.mid"}) {
        songs.push_back((dir / "songs" / name).string());
        std::ofstream(songs.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Entries relative to the list's folder, and one with its full path.
    std::ofstream(dir / "songs" / "evening.sls", std::ios::binary)
        << "first song.mid\r\nsecond.mid\r\n./third.mid\r\n"
        << songs[3] << "\r\n";

    const ShownWindow w = start((dir / "songs" / "evening.sls").string());
    ASSERT_GE(w.clientTop, 0);
    EXPECT_EQ(waitForTitle("QUARN - [" + songs[0] + "]"), "QUARN - [" + songs[0] + "]");
    for (std::size_t step : {1u, 2u, 3u, 0u}) {
        click(w, 312, 13); // Next: the button at client (280, 3), 65 x 20
        const std::string wanted = "QUARN - [" + songs[step] + "]";
        EXPECT_EQ(waitForTitle(wanted), wanted) << "Next to entry " << step;
    }
    screenshot(w, "quarn-song-list.png");

    quarn.stop(SIGTERM);
    EXPECT_EQ(quarn.waitForExit(), 0);
    const std::string dump = testsupport::readFile(dir / "dump.txt");
    for (const std::string& s : songs)
        EXPECT_NE(dump.find("\"" + s + "\""), std::string::npos) << s << "\n" << dump;
}

} // namespace
