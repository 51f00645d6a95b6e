/*
 * Writes what the user sees while songs play or render, and notices when standard output can no
 * longer be written. Messages go to stderr as single lines. The status line, the progress lines
 * and the send log end in checkOutput, which sets player->outputFailed at the first failed flush
 * so that later writes are skipped. The state sits in the shared player, which must be set before
 * the status and log functions run, and markStarted must run before play times mean anything.
 */
#include "tools/quarn-play/output.h"

#include "platform/user/message_box.h"
#include "song/lyric_text.h"
#include "song/lyrics.h"
#include "song/song_header.h"
#include "tools/common/song_time.h"
#include "tools/quarn-play/player.h"
#include "tools/quarn-play/run_loop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace quarnplay {

namespace {

// Line breaks and the blanks around them become one blank.
std::string flatten(const std::string& text) {
    // A blank is written only when a further character follows, so blanks at both ends vanish: " a
    // \r\n b " becomes "a b".
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string songTitle() {
    std::string title = player->songName;
    if (!player->trackText.empty()) title += " (" + player->trackText + ")";
    return title;
}

} // namespace

int MessageReporter::show(const char* boxText, UINT flags) {
    // loadCurrent reads this count after a failed load and prints a general line only when it is
    // still 0.
    ++shown_;
    std::string text = flatten(boxText);
    std::string line = "quarn-play: ";
    if (!song_.empty()) {
        line += song_ + ": ";
        // The loader's texts that start with the path need it once only.
        if (text.compare(0, song_.size(), song_) == 0) text = flatten(text.substr(song_.size()));
    }
    line += text;
    int answer = IDOK;
    // MB_OK has nothing to ask. For a question the line also tells which answer was given, as
    // nobody is prompted.
    if ((flags & MB_TYPEMASK) != MB_OK) {
        answer = yes_ ? IDYES : DefaultAnswer(flags);
        line += answer == IDYES ? " Yes (--yes)" : " No; --yes plays the file anyway";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return answer;
}

// The flag is set before requestStop because that leads to endStatusLine, which then returns
// without writing again. EPIPE stops the run with 128 + 13 = 141; other errors end the output
// only.
void checkOutput(std::FILE* out) {
    if (player->outputFailed || std::fflush(out) == 0) return;
    player->outputFailed = true;
    if (errno == EPIPE) requestStop(128 + SIGPIPE);
}

void watchOutput() {
    if (player->outputFailed) return;
    // POLLERR and POLLHUP are reported whatever the events asked for.
    pollfd out{STDOUT_FILENO, 0, 0};
    // The zero timeout keeps this from blocking the message loop. It finds a closed pipe even
    // while nothing is being written.
    if (::poll(&out, 1, 0) != 1 || !(out.revents & (POLLERR | POLLHUP))) return;
    player->outputFailed = true;
    requestStop(128 + SIGPIPE);
}

void drainSendLog() {
    if (player->outputFailed) {
        // The entries are still taken out, unprinted, so that the log does not fill up once output
        // has failed.
        SendLog::Entry e;
        while (player->sendLog.pop(e)) {
        }
        return;
    }
    SendLog::Entry e;
    bool any = false;
    while (player->sendLog.pop(e)) {
        printSendEntry(stdout, e);
        any = true;
    }
    // One flush serves the whole batch rather than one for each message.
    if (any) checkOutput(stdout);
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void observeSend(void*, UINT device, DWORD message) {
    if (!player->started) return;
    // Times count from startMs, the same zero as playedMs; messages sent before markStarted are
    // not logged.
    player->sendLog.push({timeGetTime() - player->startMs, device, message});
}

// playCurrent calls this for each song, but only the first call counts, so the clock runs on
// through later songs and the waits between them.
void markStarted() {
    if (player->started) return;
    player->startMs = timeGetTime();
    player->wallStart = std::chrono::steady_clock::now();
    player->started = true;
}

bool rendering() {
    return !player->options.renderFile.empty();
}

DWORD playedMs() {
    return player->started ? timeGetTime() - player->startMs : 0;
}

void statusWrite(const std::string& text, bool inPlace) {
    if (player->options.quiet || player->outputFailed) return;
    std::FILE* out = player->status;
    if (inPlace && player->statusOnTerminal) {
        // An unchanged line is not drawn again.
        if (player->statusLineOpen && text == player->statusText) return;
        std::fprintf(out, "\r\033[K%s", text.c_str());
        player->statusText = text;
        player->statusLineOpen = true;
    } else {
        // An open line is closed first, so the new text starts on a line of its own.
        if (player->statusLineOpen) std::fputc('\n', out);
        player->statusLineOpen = false;
        std::fprintf(out, "%s\n", text.c_str());
    }
    checkOutput(out);
}

void endStatusLine() {
    if (!player->statusLineOpen || player->outputFailed) return;
    std::fputc('\n', player->status);
    player->statusLineOpen = false;
    checkOutput(player->status);
}

// --progress: "progress MS TOTAL" on standard output, for the program that
// started the render.
void reportProgress(std::chrono::steady_clock::time_point now) {
    // At most one line in 50 ms, about 20 a second.
    if (now - player->lastProgress < std::chrono::milliseconds(50)) return;
    player->lastProgress = now;
    std::printf("progress %lu %lu\n",
                static_cast<unsigned long>(timeGetTime() - player->songStartMs),
                static_cast<unsigned long>(player->songTotalMs));
    std::fflush(stdout);
    checkOutput(stdout);
}

namespace {

constexpr std::size_t kLyricShown = 60; // characters of the lyric line

// "  ♪ " and the lyric line being sung, cut to kLyricShown characters; empty
// for a song without lyrics.
std::string lyricLine() {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    const std::size_t line = m.currentLine(lyrics::sungNow(*songHeader));
    if (line >= m.lines.size()) return {};
    std::string text = lyrics::withoutControls(lyrics::shownText(m.lineRaw(line)));
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut falls on the first byte
        // of character 61 and never inside a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++characters > kLyricShown) {
            text.resize(i);
            break;
        }
    }
    return "  \u266A " + text;
}

} // namespace

void drawStatus() {
    // Comes before the terminal test because progress lines are meant for a program reading a
    // pipe.
    if (player->options.progress) reportProgress(std::chrono::steady_clock::now());
    if (!player->statusOnTerminal) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - player->lastDrawn < std::chrono::milliseconds(50)) return;
    player->lastDrawn = now;
    // The DWORD subtraction wraps, so it holds even where playCurrent moved songStartMs back for
    // --start-beat.
    const std::uint64_t elapsed = timeGetTime() - player->songStartMs;
    if (rendering()) {
        // A total of 0 becomes 1 to avoid dividing by zero. At 47 percent, 47 / 5 = 9 of the 20
        // places are filled.
        const std::uint64_t total = player->songTotalMs ? player->songTotalMs : 1;
        const int percent = static_cast<int>(std::min<std::uint64_t>(100, elapsed * 100 / total));
        const double wall = std::chrono::duration<double>(now - player->wallStart).count();
        // Covers the whole run, not this song: time on the play clock over real time since the
        // first start.
        const double speed = wall > 0 ? playedMs() / 1000.0 / wall : 0;
        std::string bar(20, '.');
        for (int i = 0; i < percent / 5; ++i)
            bar[static_cast<std::size_t>(i)] = '#';
        char text[96];
        std::snprintf(text, sizeof text, "  [%s] %3d%%  %.1fx real time", bar.c_str(), percent,
                      speed);
        statusWrite(songTitle() + text, true);
        return;
    }
    const WORD division = songHeader->division ? songHeader->division : 1;
    // With a division of 480, tick 1919 gives 1920 / 480 = 4, shown as bar 2:1, so the tick just
    // before a beat already counts as that beat.
    const DWORD beat = (player->positionTicks + 1) / division;
    char text[128];
    std::snprintf(text, sizeof text, "  bar %lu:%lu  %s / %s  %d BPM",
                  static_cast<unsigned long>(beat / 4 + 1),
                  static_cast<unsigned long>(beat % 4 + 1), tools::clockText(elapsed).c_str(),
                  tools::clockText(player->songTotalMs).c_str(), player->tempo);
    statusWrite(songTitle() + text + lyricLine(), true);
}

void songStartedStatus() {
    char text[64];
    if (player->statusOnTerminal) {
        // Clearing lastDrawn lifts the 50 ms limit, so the new song shows at once.
        player->lastDrawn = {};
        drawStatus();
        return;
    }
    std::snprintf(text, sizeof text, ", %s, tempo %d",
                  tools::clockText(player->songTotalMs).c_str(), player->tempo);
    statusWrite((rendering() ? "Rendering " : "Playing ") + songTitle() + text, false);
}

void tempoChangedStatus(int bpm) {
    // playCurrent stores the first tempo beforehand, so the engine announcing the same one adds no
    // line.
    if (bpm == player->tempo) return;
    player->tempo = bpm;
    if (player->statusOnTerminal) {
        player->lastDrawn = {};
        drawStatus();
    } else if (!rendering()) {
        statusWrite("Tempo " + std::to_string(bpm), false);
    }
}

void reportRender() {
    const Options& o = player->options;
    const std::string length = tools::clockText(playedMs());
    // Interruption is tested first because requestStop lets a signal's status replace that of a
    // failed song. Only the success line goes through statusWrite and so obeys --quiet.
    if (firstSignal.load() || (player->exitCode > 128))
        std::fprintf(stderr, "quarn-play: render interrupted; %s holds the first %s\n",
                     o.renderFile.c_str(), length.c_str());
    else if (player->exitCode == kExitSongFailed)
        std::fprintf(stderr, "quarn-play: rendered %zu of %zu songs (%s) to %s\n",
                     player->songsPlayed, o.songs.size(), length.c_str(), o.renderFile.c_str());
    else if (player->exitCode == 0)
        statusWrite("Rendered " + length + " to " + o.renderFile, false);
}

} // namespace quarnplay
