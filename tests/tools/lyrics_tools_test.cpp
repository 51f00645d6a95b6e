// The lyrics in the tools: quarn-info --lyrics and --lrc (read back by a
// small LRC parser), and the lyric line in quarn-play's terminal status.
#include "song/karaoke_fixture.h"
#include "support/files.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::runTool;
using testsupport::ToolRun;

const std::string kBin = QUARN_BIN_DIR;

// Gives each test a temporary folder of its own for songs and recordings. The paths go into shell
// commands unquoted, so file names chosen here must hold no blanks or shell characters.
class LyricsTools : public testing::Test {
  protected:
    // Writes the song and returns its path for a command line. A test that needs two songs at once
    // passes another name, as the default would give both the same path.
    std::string song(const smf::Bytes& bytes, const std::string& name = "song.kar") {
        const std::string path = (dir_.path() / name).string();
        testsupport::writeFile(path, bytes);
        return path;
    }
    testsupport::TempDir dir_{"quarn-lyrics-tools"};
};

// An LRC file read back: tags, and per line its time and its words with
// their times, all in centiseconds.
struct LrcWord {
    int cs;
    std::string text;
};
struct LrcLine {
    int cs;
    std::vector<LrcWord> words;
};
// `valid` turns false at the first line that is neither a tag nor a timed line; parsing still goes
// on, so the rest can be looked at.
struct Lrc {
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<LrcLine> lines;
    bool valid = true;
};

// Takes the digits of mm:ss.xx: "01", "02", "50" give (1 * 60 + 2) * 100 + 50 = 6250.
int centiseconds(const std::string& mm, const std::string& ss, const std::string& xx) {
    return (std::stoi(mm) * 60 + std::stoi(ss)) * 100 + std::stoi(xx);
}

// Sorts each line into a tag or a timed line, then cuts the timed line's rest into words. For
// "[00:00.50]<00:00.50>Hel<00:01.00>lo" that is a line at 50 with "Hel" at 50 and "lo" at 100.
Lrc parseLrc(const std::string& text) {
    Lrc lrc;
    // A tag's name is lower-case letters only, so a line that starts with a time cannot be taken
    // for a tag.
    const std::regex tag(R"(^\[([a-z]+):(.*)\]$)");
    const std::regex timed(R"(^\[(\d\d):(\d\d)\.(\d\d)\](.*)$)");
    // A word's text runs up to the next "<", blanks included, which is how " world" keeps its
    // leading blank.
    const std::regex word(R"(<(\d\d):(\d\d)\.(\d\d)>([^<]*))");
    for (const std::string& line : testsupport::splitLines(text)) {
        std::smatch m;
        if (line.empty()) continue;
        if (std::regex_match(line, m, tag)) {
            lrc.tags.emplace_back(m[1], m[2]);
        } else if (std::regex_match(line, m, timed)) {
            LrcLine parsed{centiseconds(m[1], m[2], m[3]), {}};
            const std::string rest = m[4];
            // Searches rather than matches: text before the first word time is passed over without
            // making the line invalid.
            for (auto it = std::sregex_iterator(rest.begin(), rest.end(), word);
                 it != std::sregex_iterator(); ++it)
                parsed.words.push_back({centiseconds((*it)[1], (*it)[2], (*it)[3]), (*it)[4]});
            lrc.lines.push_back(parsed);
        } else {
            lrc.valid = false;
        }
    }
    return lrc;
}

TEST_F(LyricsTools, LrcReadsBackWithLineAndWordTimes) {
    // A tempo change in another track: 1 s per quarter from tick 288 on.
    smf::Track slower;
    slower.tempo(288, 1000000).end();
    smf::Bytes bytes = karaoke::karaokeSong();
    // The words and the tempo change are in different tracks of a format 1 file, so the times come
    // out right only if the tempo of one track is applied to the others.
    const std::string path = song(smf::file(
        1, 96,
        {karaoke::conductor({{0, 500000}}), karaoke::textTrack(0x01, {{0, "@KMIDI KARAOKE FILE"}}),
         karaoke::textTrack(0x01, karaoke::kKaraokeWords, true), slower}));
    ToolRun run = runTool(kBin + "/quarn-info --lrc " + path);
    ASSERT_EQ(run.status, 0) << run.err;
    const Lrc lrc = parseLrc(run.out);
    ASSERT_TRUE(lrc.valid) << run.out;
    EXPECT_EQ(lrc.tags, (std::vector<std::pair<std::string, std::string>>{
                            {"ti", "My Song"}, {"ar", "The Singer"}, {"re", "quarn-info"}}));
    // An assertion that ends the test, since the checks below index the three lines.
    ASSERT_EQ(lrc.lines.size(), 3u);
    // Ticks 96, 192, 288 at 0.5 s a quarter; 384, 480, 576 at 1 s.
    EXPECT_EQ(lrc.lines[0].cs, 50);
    ASSERT_EQ(lrc.lines[0].words.size(), 3u);
    EXPECT_EQ(lrc.lines[0].words[1].cs, 100);
    EXPECT_EQ(lrc.lines[0].words[2].text, " world");
    // The tempo changes at tick 288, which is 1.5 s; tick 384 is one quarter of 1 s later, so 2.5
    // s or 250. At the old tempo it would have been 200.
    EXPECT_EQ(lrc.lines[1].cs, 250);
    EXPECT_EQ(lrc.lines[1].words[1].cs, 350);
    EXPECT_EQ(lrc.lines[2].cs, 450);
    EXPECT_EQ(lrc.lines[2].words[0].text, "Third");
}

TEST_F(LyricsTools, LyricsReportListsSourcesHeadersLinesAndSyllables) {
    const std::string path = song(karaoke::karaokeSong());
    ToolRun run = runTool(kBin + "/quarn-info --lyrics " + path);
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole report is compared, blanks included. Each 96 ticks last 500000 microseconds, so
    // tick 288 is 3 * 500000 = 1500000, shown as 0:01.500. The blank that ends "cond " also ends
    // its line's text.
    EXPECT_EQ(run.out, "source * Track 3: soft karaoke (6)\n"
                       "encoding UTF-8 (valid UTF-8)\n"
                       "header @K MIDI KARAOKE FILE\n"
                       "header @V 0100\n"
                       "header @I Info\n"
                       "header @L ENGL\n"
                       "header @T My Song\n"
                       "header @T The Singer\n"
                       "line 0:00.500 Hello world\n"
                       "  syllable 96 0:00.500 500000 \"Hel\"\n"
                       "  syllable 192 0:01.000 1000000 \"lo\"\n"
                       "  syllable 288 0:01.500 1500000 \" world\"\n"
                       "line 0:02.000 Second \n"
                       "  syllable 384 0:02.000 2000000 \"Se\"\n"
                       "  syllable 480 0:02.500 2500000 \"cond \"\n"
                       "line 0:03.000 paragraph Third\n"
                       "  syllable 576 0:03.000 3000000 \"Third\"\n");
    // A song without words says so; a control character is never printed.
    const std::string plain =
        song(smf::file(1, 96, {karaoke::conductor(), karaoke::textTrack(0x05, {{0, "a\x1b[2J"}})}),
             "plain.mid");
    // No file of this name was written, so the tool has to fail with status 1.
    run = runTool(kBin + "/quarn-info --lyrics " + path + "x");
    EXPECT_EQ(run.status, 1);
    // The escape character comes out as a blank and the rest of the sequence as plain text, so the
    // terminal is sent no command. Without a title or singer, the only tag is "re".
    run = runTool(kBin + "/quarn-info --lrc " + plain);
    EXPECT_EQ(run.out, "[re:quarn-info]\n[00:00.00]<00:00.00>a [2J\n");
    run = runTool(kBin + "/quarn-info --lyrics " +
                  song(smf::file(1, 96, {karaoke::conductor()}), "none.mid"));
    EXPECT_EQ(run.out, "lyrics none\n");
}

// quarn-play on a terminal of its own: everything it wrote until it ended.
std::string playOnTerminal(const std::string& args) {
    int master = -1;
    // The child gets a new pseudo-terminal as its stdin, stdout and stderr, so the player finds a
    // terminal where runTool() would give it pipes.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        const std::string command = kBin + "/quarn-play --midi-api none " + args;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if the exec failed. _exit ends the forked copy without running the test
        // program's exit handlers or flushing its buffers a second time.
        _exit(127);
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // The bound is on each silence, not on the whole run: output of any kind starts the 60 s
        // again.
        if (poll(&p, 1, 60000) <= 0) break; // a generous bound
        const ssize_t n = read(master, buffer, sizeof buffer);
        // On Linux, reading the master fails with EIO once the other side is closed, so an error
        // here is the usual end and not a failure.
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return out;
}

TEST_F(LyricsTools, QuarnPlayShowsTheLineBeingSungOnATerminalOnly) {
    const std::string path = song(karaoke::karaokeSong());
    // The blanks at both ends let this be joined between other arguments as it is.
    const std::string record = " --record " + (dir_.path() / "rec.mid").string() + " ";
    const std::string shown = playOnTerminal(record + path);
    EXPECT_NE(shown.find("\u266A Hello world"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\u266A Second"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\u266A Third"), std::string::npos) << shown;
    // Still on a terminal, so here it is --quiet alone that has to keep the lyric line away.
    EXPECT_EQ(playOnTerminal("--quiet" + record + path).find("\u266A"), std::string::npos);
    ToolRun piped = runTool(kBin + "/quarn-play --virtual --midi-api none" + record + path);
    // Shows that the run succeeded, so that the missing note sign below is not just the result of
    // a player that never started.
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out.find("\u266A"), std::string::npos) << piped.out;
}

} // namespace
