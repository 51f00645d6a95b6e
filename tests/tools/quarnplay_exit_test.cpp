// quarn-play's ways out on the real clock: signals to the process and to its
// group, a second signal during the shut-down, a closed output pipe, an
// interrupted render. Each leaves a complete recording in which every note
// switched on is switched off, and exits with the shell's status.
#include "song/smf_builder.h"
#include "support/child.h"
#include "support/files.h"
#include "support/tool.h"
#include "tools/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace playtest;
using Clock = std::chrono::steady_clock;
using testsupport::readBytes;
using testsupport::readFile;
using testsupport::TempDir;

const std::string kPlayer = std::string(QUARN_BIN_DIR) + "/quarn-play";

// Lines of `text` holding a note-on ("<ms> <device> 9x kk vv", vv not 00).
int notesOnLogged(const std::string& text) {
    int count = 0;
    for (const std::string& line : testsupport::splitLines(text)) {
        unsigned ms = 0, device = 0, status = 0, key = 0, velocity = 0;
        if (std::sscanf(line.c_str(), "%u %u %x %x %x", &ms, &device, &status, &key, &velocity) ==
                5 &&
            (status & 0xF0) == 0x90 && velocity > 0)
            ++count;
    }
    return count;
}

// Waits until `condition` holds, at most 10 s.
bool waitFor(const std::function<bool()>& condition) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void expectSilencedRecording(const fs::path& file) {
    Recording recording = readRecording(readBytes(file));
    EXPECT_TRUE(recording.valid) << recording.problem;
    int notesOn = 0;
    for (const Recorded& m : recording.messages)
        notesOn += m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
    EXPECT_GT(notesOn, 0) << "the run was stopped before it played";
    EXPECT_TRUE(notesLeftOn(recording).empty())
        << notesLeftOn(recording).size() << " notes left sounding";
}

struct SignalCase {
    const char* name;
    std::function<void(const testsupport::Child&)> send;
    int status;
};

TEST(QuarnPlayExit, EverySignalSilencesFinishesTheRecordingAndSetsTheStatus) {
    TempDir dir("quarn-play-exit");
    const fs::path song = dir / "held.mid";
    ASSERT_TRUE(testsupport::writeFile(song, heldNotesSong(60)));
    const SignalCase cases[] = {
        {"SIGINT", [](const testsupport::Child& p) { p.signal(SIGINT); }, 130},
        {"SIGTERM", [](const testsupport::Child& p) { p.signal(SIGTERM); }, 143},
        {"SIGHUP", [](const testsupport::Child& p) { p.signal(SIGHUP); }, 129},
        {"SIGINT to the group", [](const testsupport::Child& p) { p.signalGroup(SIGINT); }, 130},
        // As `timeout` does: one to the child, then one to its group.
        {"SIGTERM twice",
         [](const testsupport::Child& p) {
             p.signal(SIGTERM);
             p.signalGroup(SIGTERM);
         },
         143},
        {"SIGINT, then SIGTERM",
         [](const testsupport::Child& p) {
             p.signal(SIGINT);
             p.signal(SIGTERM);
         },
         130},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path recording = dir / "rec.mid", out = dir / "out", err = dir / "err";
        testsupport::Child player;
        ASSERT_TRUE(player.start({kPlayer, "--midi-api", "none", "--record", recording.string(),
                                  "--dump-sent", "--quiet", song.string()},
                                 out, err));
        ASSERT_TRUE(waitFor([&] { return notesOnLogged(readFile(out)) >= 4; })) << readFile(err);
        c.send(player);
        EXPECT_EQ(player.wait(), c.status);
        EXPECT_EQ(readFile(err), "");
        expectSilencedRecording(recording);
    }
}

// The reader goes away after the first lines of the log, or after the first
// byte of the one status line, after which nothing more is written.
TEST(QuarnPlayExit, AClosedOutputPipeStopsLikeSigpipe) {
    TempDir dir("quarn-play-pipe");
    const fs::path song = dir / "held.mid", recording = dir / "rec.mid";
    ASSERT_TRUE(testsupport::writeFile(song, heldNotesSong(60)));
    struct Case {
        const char* options;
        const char* reader;
    };
    for (const Case& c : {Case{"--dump-sent", "head -n 3"}, Case{"", "head -c 1"}}) {
        SCOPED_TRACE(c.reader);
        const std::string script = kPlayer + " --midi-api none --record " + recording.string() +
                                   " " + c.options + " " + song.string() + " 2>/dev/null | " +
                                   c.reader + " >/dev/null; exit ${PIPESTATUS[0]}";
        testsupport::Child shell;
        ASSERT_TRUE(shell.start({"bash", "-c", script}, dir / "out"));
        EXPECT_EQ(shell.wait(), 128 + SIGPIPE);
        expectSilencedRecording(recording);
    }
}

// The WAV header's sizes against the file's: the render was finished.
void expectCompleteWav(const fs::path& file) {
    std::vector<std::uint8_t> d = readBytes(file);
    ASSERT_GT(d.size(), 44u);
    auto le = [&](std::size_t at) {
        return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 |
               std::uint32_t{d[at + 2]} << 16 | std::uint32_t{d[at + 3]} << 24;
    };
    EXPECT_EQ(std::memcmp(d.data(), "RIFF", 4), 0);
    EXPECT_EQ(le(4), d.size() - 8);
    EXPECT_EQ(le(40), d.size() - 44);
}

TEST(QuarnPlayExit, AnInterruptedRenderSaysSoAndFinishesTheFile) {
    TempDir dir("quarn-play-render");
    const fs::path song = dir / "long.mid", wav = dir / "out.wav";
    ASSERT_TRUE(testsupport::writeFile(song, heldNotesSong(600)));
    testsupport::Child player;
    ASSERT_TRUE(
        player.start({kPlayer, "--render", wav.string(), song.string()}, dir / "out", dir / "err"));
    if (!waitFor([&] { return fs::exists(wav) && fs::file_size(wav) > (1u << 20); }))
        GTEST_SKIP() << "no built-in synth (no SoundFont): " << readFile(dir / "err");
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(), 130);
    const std::string err = readFile(dir / "err");
    const std::string expected =
        "quarn-play: render interrupted; " + wav.string() + " holds the first ";
    EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
    EXPECT_EQ(readFile(dir / "out").find("Rendered"), std::string::npos);
    expectCompleteWav(wav);
}

} // namespace
