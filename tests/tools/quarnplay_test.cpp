// quarn-play, mostly on the virtual clock: what reaches the devices, when, how
// the options and the play list change it, and how an interrupt ends it.
#include "song/smf_builder.h"
#include "support/child.h"
#include "support/files.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct PlayRun {
    int status;
    std::vector<std::string> lines;
};

const testsupport::TempDir& tempDir() {
    static const testsupport::TempDir dir("quarn-play-test");
    return dir;
}

std::string writeSong(const std::string& name, const smf::Bytes& bytes) {
    fs::path p = tempDir() / name;
    testsupport::writeFile(p, bytes);
    return p.string();
}

// One note of a quarter at 120 BPM, division 96: note-on at tick 0, note-off
// at tick 96 (499 ms later). The tempo event at tick 0 ends the first call,
// so the note-on follows one period later.
std::string oneNoteSong(const std::string& name = "one.mid", std::uint8_t key = 60) {
    smf::Track t;
    t.tempo(0, 500000).event(0, {0x90, key, 100}).event(96, {0x80, key, 0}).end();
    return writeSong(name, smf::file(0, 96, {t}));
}

// Runs quarn-play on the virtual clock to the recorder; with `maxLines` only
// that many lines of its output are read (a looping run then ends).
PlayRun quarnPlay(const std::string& args, int maxLines = 0) {
    std::string command = std::string(QUARN_BIN_DIR) +
                          "/quarn-play --virtual --midi-api none --device 1 --record " +
                          (tempDir() / "rec.mid").string() + " --dump-sent " + args;
    if (maxLines > 0) command += " | head -n " + std::to_string(maxLines);
    testsupport::ToolRun run = testsupport::runTool(command);
    return {run.status, testsupport::splitLines(run.out)};
}

std::vector<std::string> withoutPanic(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        std::istringstream in(l);
        std::string ms, device, status, d1;
        in >> ms >> device >> status >> d1;
        if (status.size() == 2 && status[0] == 'b' && (d1 == "7b" || d1 == "79")) continue;
        out.push_back(l);
    }
    return out;
}

} // namespace

TEST(QuarnPlay, DumpsEverySentMessageWithItsTimeAndDevice) {
    PlayRun run = quarnPlay(oneNoteSong());
    EXPECT_EQ(run.status, 0);
    // The note, then the panic of the Stop at the song's end and the one of
    // closing the ports.
    ASSERT_EQ(run.lines.size(), 2u + 32u + 32u);
    EXPECT_EQ(run.lines[0], "2 1 90 3c 64");
    EXPECT_EQ(run.lines[1], "500 1 80 3c 00");
    EXPECT_EQ(run.lines[2], "500 1 b0 7b 00");
    EXPECT_EQ(run.lines[3], "500 1 b0 79 00");
    EXPECT_EQ(run.lines.back(), "500 1 bf 79 00");
}

TEST(QuarnPlay, OptionsChangeWhatIsSent) {
    struct Case {
        const char* options;
        std::vector<std::string> expected; // without All Notes Off / Reset All Controllers
    };
    const std::string song = oneNoteSong();
    for (const Case& c : {
             Case{"--transport", {"0 1 fa", "2 1 90 3c 64", "500 1 80 3c 00", "500 1 fc"}},
             // The user's tempo steps over the song's tempo event.
             Case{"--tempo 60", {"1 1 90 3c 64", "1000 1 80 3c 00"}},
             Case{"--start-beat 2", {"1 1 80 3c 00"}},
         }) {
        SCOPED_TRACE(c.options);
        PlayRun run = quarnPlay(std::string(c.options) + " " + song);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(withoutPanic(run.lines), c.expected);
    }
}

TEST(QuarnPlay, ClockBytesTwentyFourToTheBeatAtOneHundredTwenty) {
    PlayRun run = quarnPlay("--clock " + oneNoteSong());
    std::vector<int> clockTimes;
    for (const std::string& l : run.lines) {
        int ms = 0;
        char status[3] = {};
        if (std::sscanf(l.c_str(), "%d %*d %2s", &ms, status) == 2 && std::string(status) == "f8")
            clockTimes.push_back(ms);
    }
    // 96 x 5208 us per quarter: a clock every 20.832 ms after tick 0 (1 ms).
    ASSERT_EQ(clockTimes.size(), 25u); // the 25th with the note-off
    for (std::size_t i = 0; i < clockTimes.size(); ++i)
        EXPECT_EQ(clockTimes[i], 1 + static_cast<int>(i * 96 * 5208 / 24000));
}

TEST(QuarnPlay, SongsPlayInOrderWithTheDelayBetweenThem) {
    const std::string first = oneNoteSong("a.mid", 60);
    const std::string second = oneNoteSong("b.mid", 62);
    PlayRun run = quarnPlay("--delay 2 " + first + " " + second);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(withoutPanic(run.lines),
              (std::vector<std::string>{"2 1 90 3c 64", "500 1 80 3c 00", "2502 1 90 3e 64",
                                        "3000 1 80 3e 00"}));
}

TEST(QuarnPlay, LoopSongRestartsOnePeriodAfterTheLastEvent) {
    PlayRun run = quarnPlay("--loop-song " + oneNoteSong(), 6);
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"2 1 90 3c 64", "500 1 80 3c 00", "502 1 90 3c 64",
                                        "1000 1 80 3c 00", "1002 1 90 3c 64", "1500 1 80 3c 00"}));
}

TEST(QuarnPlay, LoopListStartsTheListAgainAfterTheLastSong) {
    const std::string first = oneNoteSong("a.mid", 60);
    const std::string second = oneNoteSong("b.mid", 62);
    PlayRun run = quarnPlay("--loop-list " + first + " " + second, 200);
    std::vector<std::string> notesOn;
    for (const std::string& l : run.lines)
        if (l.find(" 90 ") != std::string::npos) notesOn.push_back(l.substr(l.find(" 90 ") + 1));
    ASSERT_GE(notesOn.size(), 3u);
    EXPECT_EQ(notesOn[0], "90 3c 64");
    EXPECT_EQ(notesOn[1], "90 3e 64");
    EXPECT_EQ(notesOn[2], "90 3c 64");
}

TEST(QuarnPlay, AnUnusableSongIsSkipped) {
    const std::string bad = writeSong("bad.mid", smf::bytes("not a midi file at all"));
    PlayRun run = quarnPlay(bad + " " + oneNoteSong());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(withoutPanic(run.lines),
              (std::vector<std::string>{"2 1 90 3c 64", "500 1 80 3c 00"}));
}

TEST(QuarnPlay, UsageErrorsExitWithTwo) {
    for (const char* args :
         {"", "--tempo 5 x.mid", "--bogus x.mid", "--loop-song --loop-list x.mid", "--device"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(quarnPlay(args).status, 2);
    }
}

// The status lines (no --dump-sent): every song shows its tempo, also a
// second song whose tempo gives the engine the same tick factor.
TEST(QuarnPlay, EverySongShowsItsTempo) {
    const std::string first = oneNoteSong("t1.mid", 60);
    const std::string second = oneNoteSong("t2.mid", 62);
    std::string command = std::string(QUARN_BIN_DIR) +
                          "/quarn-play --virtual --midi-api none --device 1 --record " +
                          (tempDir() / "rec.mid").string() + " " + first + " " + second;
    std::vector<std::string> lines = testsupport::splitLines(testsupport::runTool(command).out);
    // One line per song, with its length and tempo.
    std::vector<std::string> expected = {"Playing " + first + ", 0:00, tempo 120",
                                         "Playing " + second + ", 0:00, tempo 120"};
    std::vector<std::string> shown;
    for (const std::string& l : lines)
        if (l.rfind("Playing ", 0) == 0 || l.rfind("Tempo", 0) == 0) shown.push_back(l);
    EXPECT_EQ(shown, expected);
}

// A second Ctrl+C ends the program at once, but not before All Notes Off on
// every channel has reached the device and the recording is finished.
TEST(QuarnPlay, SecondInterruptSilencesAndFinishesTheRecording) {
    smf::Track t;
    t.tempo(0, 500000);
    for (int i = 0; i < 100; ++i)
        t.event(i ? 96 : 0, {0x90, static_cast<std::uint8_t>(40 + i % 40), 100});
    t.end();
    const std::string song = writeSong("long.mid", smf::file(0, 96, {t}));
    const fs::path recording = tempDir() / "interrupted.mid";
    fs::remove(recording);
    testsupport::Child player;
    ASSERT_TRUE(player.start({std::string(QUARN_BIN_DIR) + "/quarn-play", "--midi-api", "none",
                              "--device", "1", "--record", recording.string(), song},
                             tempDir() / "interrupted.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // a few notes sound
    player.signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    player.signal(SIGINT);
    player.wait();

    std::vector<std::uint8_t> d = testsupport::readBytes(recording);
    ASSERT_GE(d.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(d.end() - 3, d.end()),
              (std::vector<std::uint8_t>{0xFF, 0x2F, 0x00}))
        << "the recording is finished";
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        const std::uint8_t allNotesOff[] = {static_cast<std::uint8_t>(0xB0 | channel), 123, 0};
        EXPECT_NE(std::search(d.begin(), d.end(), allNotesOff, allNotesOff + 3), d.end())
            << "All Notes Off on channel " << int{channel} + 1;
    }
}

TEST(QuarnPlay, StartBeatSendsTheChannelStateTheSongSetBeforeIt) {
    smf::Track t;
    t.tempo(0, 500000)
        .event(0, {0xC1, 5})
        .event(0, {0xB1, 7, 90})
        .event(10, {0xE1, 0, 80})
        .event(182, {0x91, 64, 100})
        .event(96, {0x81, 64, 0})
        .end();
    PlayRun run = quarnPlay("--start-beat 3 " + writeSong("setup.mid", smf::file(0, 96, {t})));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(withoutPanic(run.lines),
              (std::vector<std::string>{"0 1 c1 05", "0 1 b1 07 5a", "0 1 e1 00 50", "1 1 91 40 64",
                                        "500 1 81 40 00"}));
}
