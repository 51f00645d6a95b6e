// What quarn-play says, word for word, when a song, an option or its profile
// is not usable, and what it then leaves on disk.
#include "song/smf_builder.h"
#include "support/files.h"
#include "support/tool.h"
#include "tools/recording.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::readFile;
using testsupport::runTool;
using testsupport::TempDir;
using testsupport::ToolRun;
using testsupport::writeFile;

// QUARN_BIN_DIR has to be defined by the build as a string literal. Commands are built from this
// folder, and QuarnPlayProfile copies the program and its libraries out of it.
const std::string kBin = QUARN_BIN_DIR;

// One note of a quarter at 120 BPM, division 96; two beats long.
smf::Bytes oneNoteSong(const std::string& name = "") {
    smf::Track t;
    // Meta event 0x03 is the track name, which the status line shows in parentheses. With an empty
    // name no event is written, and "Playing ..." goes straight from the path to the length.
    if (!name.empty()) t.text(0, 0x03, name);
    // The first argument is the delta to the previous event in ticks, so the note-off stands at
    // tick 96. At 500000 us per quarter that is half a second.
    t.tempo(0, 500000).event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    return smf::file(0, 96, {t});
}

// Two tracks declared; the second chunk claims more bytes than the file has.
smf::Bytes damagedSong() {
    smf::Track t;
    // This track is intact, which is why the refusal can speak of 1 good track from 2, and why one
    // note is still heard with --yes.
    t.tempo(0, 500000).event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    using smf::operator+;
    // The four bytes of the second chunk are a well-formed End of Track (delta 0, then FF 2F 00).
    // Only the declared length of 5000 is wrong.
    return smf::header(1, 2, 96) + smf::chunk("MTrk", t.data()) +
           smf::chunk("MTrk", 5000, smf::Bytes{0x00, 0xFF, 0x2F, 0x00});
}

// GoogleTest builds a new fixture for each test, so each has its own folder object and rec.mid is
// absent unless the test or the program writes it.
class QuarnPlayMessages : public testing::Test {
  protected:
    // quarn-play on the virtual clock, recording into rec.mid.
    ToolRun play(const std::string& args) {
        // The string is run as a shell command: some callers append redirections to args. Paths go
        // in unquoted, so file names must not contain spaces. As --record is part of each command
        // built here, tests of --render call runTool themselves, except where the clash of the two
        // is what they check.
        return runTool(kBin + "/quarn-play --virtual --midi-api none --record " + path("rec.mid") +
                       " " + args);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Returns the full path so that a call can stand inside a command string. A failed write marks
    // the test as failed but does not stop it.
    std::string song(const std::string& name, const smf::Bytes& bytes) {
        EXPECT_TRUE(writeFile(dir_ / name, bytes));
        return path(name);
    }
    int notesRecorded() {
        playtest::Recording r = playtest::readRecording(readBytes(dir_ / "rec.mid"));
        // ASSERT_TRUE cannot be used in a function that returns a value. After a broken recording
        // the count therefore covers the messages read before the problem.
        EXPECT_TRUE(r.valid) << r.problem;
        int count = 0;
        // A note-on of velocity 0 means note-off, so it is not counted. 90 3C 64 counts as one, 80
        // 3C 00 and 90 3C 00 as none.
        for (const auto& m : r.messages)
            count += m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
        return count;
    }

    TempDir dir_{"quarn-play-messages"};
};

TEST_F(QuarnPlayMessages, EachUnusableSongGetsOneLineWithTheReason) {
    // No process holds the other end of this FIFO, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(path("fifo.mid").c_str(), 0644), 0);
    fs::create_directory(dir_ / "folder.mid");
    struct Case {
        std::string song;
        std::string line;
    };
    // The song() calls write their files while the array is initialised, before the first run.
    // missing.mid is never created.
    const Case cases[] = {
        {path("missing.mid"), ": No such file or directory"},
        {song("empty.mid", {}), ": is empty"},
        {path("folder.mid"), ": is a folder, not a song file"},
        // A FIFO is refused without being opened: nothing blocks.
        {path("fifo.mid"), ": is not a regular file (a FIFO, device or socket)"},
        {song("text.mid", smf::bytes("just some text\n")), ": is Not a MIDI-File !"},
        {song("damaged.mid", damagedSong()),
         ": Invalid Track Header !!! 1 from 2 Tracks could be OK. System Crash is possible! "
         "Play anyway ? No; --yes plays the file anyway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        ToolRun run = play(c.song);
        EXPECT_EQ(run.status, 1);
        // Comparing the whole of stderr also proves that there is no second line.
        EXPECT_EQ(run.err, "quarn-play: " + c.song + c.line + "\n");
    }
}

TEST_F(QuarnPlayMessages, ABadSongInAListIsSkippedAndTheStatusSaysSo) {
    const std::string good = song("good.mid", oneNoteSong());
    // The missing song comes first, so the recorded note shows that the list went on after the
    // failure. Status 1 remains although the last song played.
    ToolRun run = play("--quiet " + path("missing.mid") + " " + good);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quarn-play: " + path("missing.mid") + ": No such file or directory\n");
    EXPECT_EQ(notesRecorded(), 1);
}

TEST_F(QuarnPlayMessages, DamagedSongPlaysWithYes) {
    // These are the same bytes that are refused without --yes. The one note comes from the intact
    // first track.
    ToolRun run = play("--quiet --yes " + song("damaged.mid", damagedSong()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(notesRecorded(), 1);
}

TEST_F(QuarnPlayMessages, AFailedRunLeavesAnExistingRecordingAsItWas) {
    // The old content is deliberately not MIDI: truncating the file or writing a new header into
    // it before a song is known to be playable would change the text.
    ASSERT_TRUE(writeFile(dir_ / "rec.mid", std::string("an earlier recording")));
    ToolRun run = play(path("missing.mid"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir_ / "rec.mid"), "an earlier recording");
}

TEST_F(QuarnPlayMessages, ARenderOfSongsThatFailWritesNothingAndClaimsNothing) {
    const std::string wav = path("out.wav");
    // One song is absent and the other is not MIDI, so nothing is left to render. Creating the
    // output file up front and leaving it there would fail the check below.
    ToolRun run = runTool(kBin + "/quarn-play --render " + wav + " " + path("missing.mid") + " " +
                          song("text.mid", smf::bytes("text")));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_EQ(run.out, "");
}

// A SoundFont's RIFF header: form "sfbk" of `declared` bytes after the first 8.
smf::Bytes soundFontHeader(std::uint32_t declared) {
    smf::Bytes b = smf::bytes("RIFF");
    // RIFF sizes are little-endian, so the lowest byte goes first: 100 becomes 64 00 00 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
    using smf::operator+;
    return b + smf::bytes("sfbk");
}

// Files the devices cannot use are named with the reason before anything
// plays; the run fails as a song would (status 1), and no file is left
// behind.
TEST_F(QuarnPlayMessages, UnusableOutputFilesAndSoundFontsAreNamed) {
    fs::create_directory(dir_ / "folder");
    const std::string s = song("one.mid", oneNoteSong());
    // Passes the header check; the render's file is checked after it.
    const std::string header = song("header.sf2", soundFontHeader(4));
    const std::string wav = path("out.wav");
    struct Case {
        std::string args;
        std::string err; // after "quarn-play: "
    };
    // The folder "missing" is never created, so paths inside it fail on opening. "folder" exists
    // and serves both as an output name and as a SoundFont name.
    const Case cases[] = {
        {"--soundfont " + header + " --render " + path("missing/x.wav"),
         "cannot write the WAV file " + path("missing/x.wav") + ": No such file or directory"},
        {"--soundfont " + header + " --render " + path("folder"),
         "cannot write the WAV file " + path("folder") + ": is a folder"},
        {"--render " + wav + " --soundfont " + path("missing.sf2"),
         "SoundFont " + path("missing.sf2") + ": No such file or directory"},
        {"--render " + wav + " --soundfont " + path("folder"),
         "SoundFont " + path("folder") + ": is a folder"},
        {"--render " + wav + " --soundfont " + song("cut.sf2", soundFontHeader(100)),
         "SoundFont " + path("cut.sf2") +
             ": is not a whole SoundFont (its header gives 108 bytes, the file has 12)"},
        // Playing live, not only rendering.
        {"--virtual --device 0 --soundfont " + song("text.sf2", smf::bytes("not a SoundFont")),
         "SoundFont " + path("text.sf2") + ": is not a SoundFont (SF2 or SF3)"},
        {"--virtual --record " + path("missing/r.mid"),
         "cannot write the recording " + path("missing/r.mid") + ": No such file or directory"},
        {"--virtual --record " + path("folder"),
         "cannot write the recording " + path("folder") + ": is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The song itself is playable, so a failure can only come from the options before it.
        ToolRun run = runTool(kBin + "/quarn-play --midi-api none " + c.args + " " + s);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quarn-play: " + c.err + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(wav));
        // Checked after every case, so that a temporary or partial file left inside the folder is
        // noticed too.
        EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    }
}

// A SoundFont that passes the header check and still does not load: the
// synth names it, and the render fails without the advice to render.
TEST_F(QuarnPlayMessages, ARenderWhoseSoundFontDoesNotLoadFailsWithOne) {
    const std::string font = song("header.sf2", soundFontHeader(4));
    const std::string wav = path("out.wav");
    ToolRun run = runTool(kBin + "/quarn-play --soundfont " + font + " --render " + wav + " " +
                          song("one.mid", oneNoteSong()));
    EXPECT_EQ(run.status, 1);
    // Searched for rather than compared with the whole of stderr, so further lines around the
    // expected ones do not fail the test.
    EXPECT_NE(run.err.find("synth: cannot load SoundFont " + font + "\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("quarn-play: the built-in synth cannot render to " + wav + "\n"),
              std::string::npos)
        << run.err;
    // This is part of the advice given when no audio output opens (status 3, see
    // NoAudioOutputSuggestsARenderAndListsTheDevices). It would be pointless to someone who is
    // already rendering.
    EXPECT_EQ(run.err.find("--render FILE.wav"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(wav));
}

TEST_F(QuarnPlayMessages, StartBeatPastTheEndSaysSo) {
    const std::string s = song("one.mid", oneNoteSong());
    // Beats count from 1: beat 1 is ticks 0 to 95 and beat 2 starts at tick 96, where the note-off
    // stands. The song therefore has 2 beats, and 5 lies past its end.
    ToolRun run = play("--start-beat 5 " + s);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quarn-play: " + s + ": --start-beat 5 is past the end of the song (2 beats)\n");
}

TEST_F(QuarnPlayMessages, OptionConventions) {
    const std::string s = song("one.mid", oneNoteSong("Tune"));
    struct Case {
        std::string args;
        int status;
        std::string out; // expected start of stdout
        std::string err; // expected stderr
    };
    // Shared by two cases. The one without --device is refused as well, because play() always
    // passes --record.
    const std::string refused = "quarn-play: --render renders through the built-in synth alone; "
                                "it takes no --device or --record\nTry 'quarn-play --help'.\n";
    // Status 2 marks a usage error, in contrast to status 1 for a song or file that cannot be
    // used. The last case feeds the song through the shell's redirection. Its length is just under
    // half a second, which is shown as 0:00.
    const Case cases[] = {
        {"-h", 0, "Usage: quarn-play [options] SONG...\n", ""},
        {"--version", 0, "quarn-play 1.0\n", ""},
        {"--quiet=yes " + s, 2, "",
         "quarn-play: --quiet takes no value\nTry 'quarn-play --help'.\n"},
        {"--gain loud " + s, 2, "",
         "quarn-play: --gain takes a number from 0 to 10: loud\nTry 'quarn-play --help'.\n"},
        // 96 ticks of 20833 us: 1.99 s.
        {"--tempo=30 " + s, 0, "Playing " + s + " (Tune), 0:01, tempo 30\n", ""},
        {"--reverb maybe " + s, 2, "",
         "quarn-play: --reverb takes on or off: maybe\nTry 'quarn-play --help'.\n"},
        {"--polyphony 0 " + s, 2, "",
         "quarn-play: --polyphony takes a number from 1 to 65535: 0\nTry 'quarn-play --help'.\n"},
        {"--format mp3 --render x.mp3 " + s, 2, "",
         "quarn-play: --format takes wav, flac or ogg: mp3\nTry 'quarn-play --help'.\n"},
        {"--format flac " + s, 2, "",
         "quarn-play: --format is the format of --render FILE; it needs --render\n"
         "Try 'quarn-play --help'.\n"},
        {"--track 1:loud " + s, 2, "",
         "quarn-play: --track takes N:SET, SET a comma list of mute, channel=1..16, patch=, "
         "volume= and pan=0..127: 1:loud\nTry 'quarn-play --help'.\n"},
        {"--render=x.wav " + s, 2, "", refused},
        {"--device 0 --render x.wav " + s, 2, "", refused},
        {"- < " + s, 0, "Playing standard input (Tune), 0:00, tempo 120\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = play(c.args);
        EXPECT_EQ(run.status, c.status);
        // Only the start is compared, as the help text goes on after its first line. An empty
        // expectation matches whatever was printed, so the usage error cases check stderr and the
        // status alone.
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(QuarnPlayMessages, RecordWithoutDeviceSelectsTheRecorder) {
    // Unlike play(), this leaves out --midi-api none, so the recorder has to be selected whatever
    // MIDI ports the machine offers.
    ToolRun run = runTool(kBin + "/quarn-play --virtual --quiet --record " + path("rec.mid") + " " +
                          song("one.mid", oneNoteSong()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(notesRecorded(), 1);
}

// Started with standard input, output and error closed: the files it opens
// must not take their numbers and receive the status lines.
TEST_F(QuarnPlayMessages, ClosedStandardStreamsLeaveTheRecordingWhole) {
    // POSIX gives a newly opened file the lowest free descriptor, so rec.mid could become number 1
    // and collect the "Playing ..." line. --quiet is left out so that there is such a line, and
    // stray text would break the length check in readRecording.
    ToolRun run = play(song("one.mid", oneNoteSong()) + " <&- >&- 2>&-");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(notesRecorded(), 1);
}

TEST_F(QuarnPlayMessages, MaxSecondsStopsWithALine) {
    smf::Track t;
    // 96 * 120 ticks are 120 quarters, or 60 s at this tempo, so the limit of 2.5 s falls in the
    // middle of the held note.
    t.tempo(0, 500000).event(0, {0x90, 60, 100}).event(96 * 120, {0x80, 60, 0}).end();
    ToolRun run = play("--quiet --max-seconds 2.5 " + song("long.mid", smf::file(0, 96, {t})));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "quarn-play: stopped after 0:02 (--max-seconds)\n");
    playtest::Recording r = playtest::readRecording(readBytes(dir_ / "rec.mid"));
    ASSERT_TRUE(r.valid) << r.problem;
    ASSERT_FALSE(r.messages.empty());
    // The last message belongs to the stop itself: not before the limit, and at most 200 ms after
    // it.
    EXPECT_GE(r.messages.back().ms, 2500u);
    EXPECT_LT(r.messages.back().ms, 2700u);
    // This overload wants a note-off for each note-on, so All Notes Off alone would not satisfy
    // it.
    EXPECT_TRUE(playtest::notesLeftOn(r).empty());
}

TEST_F(QuarnPlayMessages, StatusLinesWhenNotATerminal) {
    smf::Track t;
    t.text(0, 0x03, "Lead").tempo(0, 500000).event(0, {0x90, 60, 100});
    // The tempo halves at tick 96 while the note is still held, and the note-off follows at tick
    // 192. The "Playing" line gives the starting tempo, and the change adds a line of its own.
    t.tempo(96, 1000000).event(96, {0x80, 60, 0}).end();
    ToolRun run =
        play(song("two.mid", oneNoteSong()) + " " + song("tempo.mid", smf::file(0, 96, {t})));
    EXPECT_EQ(run.status, 0);
    // 96 ticks at 120 BPM and 96 at 60: 0.5 s + 1 s.
    EXPECT_EQ(run.out, "Playing " + path("two.mid") + ", 0:00, tempo 120\n" + "Playing " +
                           path("tempo.mid") + " (Lead), 0:01, tempo 120\nTempo 60\n");
}

// The profile beside a copy of the program.
class QuarnPlayProfile : public testing::Test {
  protected:
    // The program reads the quarn.ini in its own folder, so a copy lets each test write a profile
    // without touching the build folder. copy_file throws when a source is absent, which fails the
    // test.
    void SetUp() override {
        for (const char* file :
             {"quarn-play", "libquarn_platform.so", "libseqtick.so", "libquarn_devices.so"})
            fs::copy_file(fs::path(kBin) / file, dir_ / file);
    }
    // Listing the devices reads the profile without needing a song.
    ToolRun listDevices() {
        return runTool((dir_ / "quarn-play").string() + " --midi-api none --list-devices");
    }
    std::string profile() const { return (dir_ / "quarn.ini").string(); }

    TempDir dir_{"quarn-play-profile"};
};

TEST_F(QuarnPlayProfile, ListDevicesNamesTheProfileRead) {
    ASSERT_TRUE(writeFile(dir_ / "quarn.ini", std::string("[Devices]\nSynthGain=0.3\n")));
    ToolRun run = listDevices();
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 tries only the start of the text, so this is a "starts with" check.
    // The lines after it depend on the machine and stay unchecked.
    EXPECT_EQ(run.out.rfind("profile: " + profile() + "\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(QuarnPlayProfile, ABadProfileGetsOneWarningAndNeverBlocks) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string warning; // after "quarn-play: <profile>"
    };
    const Case cases[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         " is not a regular file; its settings are ignored\n"},
        {"gain not a number",
         [](const fs::path& p) { writeFile(p, std::string("[Devices]\nSynthGain=loud\n")); },
         ": SynthGain 'loud' is not a number from 0 to 10; using 0.25\n"},
        {"byte order mark",
         [](const fs::path& p) {
             // A hex escape takes in every hex digit that follows, and here the '[' ends it. Text
             // beginning with 0-9 or a-f would need a split literal.
             writeFile(p, std::string("\xEF\xBB\xBF[Devices]\nMidiApi=none\n"));
         },
         " starts with a UTF-8 byte order mark, which hides section [Devices]; save it "
         "without one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case has to go first: mkfifo fails on an existing name, and writing into a
        // leftover FIFO would block with no reader.
        fs::remove(dir_ / "quarn.ini");
        c.make(dir_ / "quarn.ini");
        ToolRun run = listDevices();
        // A bad profile only warns, so the status stays 0.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "quarn-play: " + profile() + c.warning);
    }
}

// The synth renders into a file (the profile's audio driver "file") and
// --record adds the recorder to it: both hear the song.
TEST_F(QuarnPlayProfile, RecordAddsTheRecorderToTheChosenDevice) {
    const fs::path wav = dir_ / "synth.wav", recording = dir_ / "rec.mid";
    ASSERT_TRUE(writeFile(dir_ / "quarn.ini",
                          "[Devices]\nAudioDriver=file\nAudioFile=" + wav.string() + "\n"));
    ASSERT_TRUE(writeFile(dir_ / "one.mid", oneNoteSong()));
    // Without a synth, number 0 would not be the device this test means. The newline before "0:"
    // ties the match to the start of a line.
    if (listDevices().out.find("\n0: Built-in Synth") == std::string::npos)
        GTEST_SKIP() << "no built-in synth (no SoundFont)";
    ToolRun run = runTool((dir_ / "quarn-play").string() +
                          " --virtual --quiet --midi-api none --device 0 --record " +
                          recording.string() + " " + (dir_ / "one.mid").string());
    EXPECT_EQ(run.status, 0) << run.err;
    // A plain WAV header takes 44 bytes, so a larger file holds samples.
    EXPECT_GT(fs::file_size(wav), 44u);
    playtest::Recording r = playtest::readRecording(readBytes(recording));
    ASSERT_TRUE(r.valid) << r.problem;
    ASSERT_FALSE(r.messages.empty());
    // The tempo is a meta event, which readRecording skips, so the note-on has to be the first
    // message.
    EXPECT_EQ(r.messages.front().bytes, (std::vector<std::uint8_t>{0x90, 60, 100}));
}

TEST_F(QuarnPlayProfile, NoAudioOutputSuggestsARenderAndListsTheDevices) {
    // FluidSynth's JACK audio driver with no server to reach stands for a
    // machine without sound.
    ASSERT_TRUE(writeFile(dir_ / "quarn.ini", std::string("[Devices]\nAudioDriver=jack\n")));
    ASSERT_TRUE(writeFile(dir_ / "one.mid", oneNoteSong()));
    // The shell sets both variables for this command only. The process number makes the server
    // name one that no running server is likely to have, and the other variable keeps the JACK
    // library from starting a server.
    ToolRun run = runTool("JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=quarn-none-" +
                          std::to_string(::getpid()) + " " + (dir_ / "quarn-play").string() +
                          " --midi-api none " + (dir_ / "one.mid").string());
    if (run.err.find("Built-in Synth") == std::string::npos)
        GTEST_SKIP() << "no built-in synth (no SoundFont): " << run.err;
    // Status 3 sets a missing output apart from unusable songs (1) and usage errors (2).
    EXPECT_EQ(run.status, 3);
    const std::string suggestion =
        "quarn-play: no audio output: render to a file with --render "
        "FILE.wav, or choose another device with --device:\n  0: Built-in "
        "Synth (";
    ASSERT_NE(run.err.find(suggestion), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\n  1: MIDI Recorder\n"), std::string::npos) << run.err;
    // The synth's reason is told once, with the port it was for.
    const std::string reason = "no audio output could be opened";
    ASSERT_NE(run.err.find(reason), std::string::npos) << run.err;
    // Equal first and last positions mean a single occurrence. The ASSERT_NE above is needed,
    // because two failed searches would compare equal as well.
    EXPECT_EQ(run.err.find(reason), run.err.rfind(reason)) << run.err;
}

} // namespace
