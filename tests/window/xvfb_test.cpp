// The program itself on an X display (Xvfb): it starts, shows its window
// with the song loaded, a click on Start plays the song to the recorder
// device, a song-list file on the command line is stepped with Next, and
// screenshots of the window are kept in
// build/screenshots/. SIGTERM closes the window, which writes the window
// inspector's dump.
#include "app/lyrics_window.h"
#include "platform/user/message_box.h"
#include "song/karaoke_fixture.h"
#include "song/smf_builder.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "support/presenters.h"
#include "support/tool.h"
#include "window/program_run.h"

#include <QImage>

#include <cstdio>
#include <sstream>

namespace {

using programrun::fs::path;

smf::Bytes song() {
    return programrun::melodySong("Xvfb melody");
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
        recorder = programrun::recorderDevice();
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

// A soft-karaoke song: a line of seven eighths from beat 2, a second of
// seven quarters from beat 6, a third of eighths on a new page.
smf::Bytes karaokeSong() {
    std::vector<karaoke::Timed> words{{0, "@TTwinkle, Twinkle, Little Star"}};
    std::uint32_t tick = 96;
    for (const char* s : {"\\Twin", "kle, ", "twin", "kle, ", "lit", "tle ", "star"})
        words.push_back({(tick += 48) - 48, s});
    tick = 480; // a quarter each: time to stop in the middle of the line
    for (const char* s : {"/How ", "I ", "won", "der ", "what ", "you ", "are"})
        words.push_back({(tick += 96) - 96, s});
    tick = 1248;
    for (const char* s : {"\\Up ", "a", "bove ", "the ", "world ", "so ", "high"})
        words.push_back({(tick += 48) - 48, s});
    return smf::file(1, 96,
                     {karaoke::conductor({{0, 500000}}),
                      karaoke::textTrack(0x01, {{0, "@KMIDI KARAOKE FILE"}}),
                      karaoke::textTrack(0x01, words, true)});
}

// What a screenshot shows of the lyrics window: pixels of the sung colour
// and of the unsung text in the large rows, and the screen row of the
// whole text's selected line (the line being sung).
struct LyricsShot {
    int sung = 0;
    int unsung = 0;
    int selectedY = -1;
};

LyricsShot readLyricsShot(const path& shot, const ShownWindow& w) {
    LyricsShot seen;
    QImage image(QString::fromStdString(shot.string()));
    if (image.isNull()) return seen;
    const QRgb sung = qRgb(GetRValue(kLyricsSungColour), GetGValue(kLyricsSungColour),
                           GetBValue(kLyricsSungColour));
    for (int y = w.y + 88; y < w.y + 190; ++y)
        for (int x = w.x; x < w.x + w.width; ++x) {
            const QRgb p = image.pixel(x, y);
            seen.sung += (p & 0xFFFFFF) == (sung & 0xFFFFFF);
            seen.unsung += qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
        }
    // The selection's colour fills a whole row of the list.
    for (int y = w.y + 190; y < w.y + w.height && seen.selectedY < 0; ++y) {
        int marked = 0;
        for (int x = w.x + 20; x < w.x + 300; ++x) {
            const QRgb p = image.pixel(x, y);
            marked += qBlue(p) > 150 && qRed(p) < 110 && qGreen(p) > 100 && qGreen(p) < 190;
        }
        if (marked > 200) seen.selectedY = y;
    }
    return seen;
}

// Ctrl+L opens the lyrics window; playing, the sung part of the line is lit;
// stopped in the middle of the second line and moved three beats back, the
// highlight is back in the first line.
TEST_F(XvfbWindow, TheLyricsWindowLightsTheSungPartAndFollowsASeekBack) {
    writeSong(karaokeSong());
    const ShownWindow w = start();
    ASSERT_GE(w.clientTop, 0);
    // The pointer over the main window gives it the keyboard (no window
    // manager).
    testsupport::runTool(x + "xdotool mousemove " + std::to_string(w.x + 300) + " " +
                         std::to_string(w.clientTop + 150));
    const programrun::XDisplay screen(display);
    const std::string lyricsId = screen.pressForWindow("ctrl+l", "^Lyrics");
    ASSERT_FALSE(lyricsId.empty()) << "Ctrl+L opened no lyrics window";
    const programrun::Geometry g = screen.geometry(lyricsId);
    const ShownWindow lyrics{g.x, g.y, g.width, g.height, g.y};
    const path shot = dir / "lyrics.png";
    auto look = [&] {
        testsupport::runTool(x + "import -window root " + shot.string());
        return readLyricsShot(shot, lyrics);
    };
    // Its first paint shows the first line selected in the whole text.
    LyricsShot before;
    programrun::waitFor([&] {
        before = look();
        return before.selectedY >= 0;
    });
    EXPECT_EQ(before.sung, 0);
    ASSERT_GE(before.selectedY, 0) << "the first line is selected in the whole text";

    click(w, 177, 13); // Start
    // Into the second line, and its first syllables lit: the middle of it.
    // (The list and the large rows are painted apart, so one shot may show
    // the new line selected below the old one's rows.)
    LyricsShot seen;
    for (int i = 0; i < 100 && seen.selectedY <= before.selectedY; ++i)
        seen = look();
    ASSERT_GT(seen.selectedY, before.selectedY) << "the second line was never reached";
    const int secondLine = seen.selectedY;
    for (int i = 0; i < 100 && !(seen.selectedY == secondLine && seen.sung > 0 && seen.unsung > 0);
         ++i)
        seen = look();
    click(w, 177, 13); // Stop
    seen = look();
    EXPECT_EQ(seen.selectedY, secondLine) << "stopped in the second line";
    EXPECT_GT(seen.sung, 0) << "its first syllables lit";
    EXPECT_GT(seen.unsung, 0) << "stopped in the middle of the line";
    const int secondLineY = seen.selectedY;

    // Three notches of the wheel up over the position scrollbar: three beats
    // back, into the first line.
    click(w, 60, 64, "click 4 click 4 click 4");
    for (int i = 0; i < 100 && seen.selectedY >= secondLineY; ++i)
        seen = look();
    EXPECT_EQ(seen.selectedY, before.selectedY) << "the highlight is back in the first line";
    EXPECT_GT(seen.sung, 0);
    EXPECT_GT(seen.unsung, 0);
    screenshot(lyrics, "quarn-lyrics.png"); // in the middle of the first line, the next below
}

} // namespace
