// quarn-play: plays songs through the playback library without a window.
//
// Every way out short of SIGKILL silences every open device (All Notes Off)
// and closes it, which finishes the recording file: the end of the list, an
// error, SIGINT, SIGTERM, SIGHUP and a closed output pipe. The exit status
// then follows the shell's convention (128 + the signal's number).
#include "platform/kernel/profile.h"
#include "platform/kernel/program_dir.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "platform/user/user.h"
#include "send_log.h"
#include "song/event_list.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "song_time.h"
#include "transport/panic.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef QUARN_VERSION
#define QUARN_VERSION "unknown"
#endif

namespace {

constexpr int kExitSongFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoDevice = 3;
constexpr UINT TIMER_DRAIN = 10;
constexpr UINT TIMER_WATCH = 11;
constexpr UINT kDrainMs = 20;
constexpr UINT kWatchMs = 100;
constexpr DWORD kVirtualStartMs = 1000;
constexpr DWORD kRenderTailMs = 2000;
const double kDefaultGain = platform::DeviceSettings{}.synthGain;
// The largest data chunk a WAV file holds, in milliseconds of 16-bit stereo
// at the synth's 44100 frames per second.
constexpr std::uint64_t kWavLimitMs = (0xFFFFFFFFull - 44) / (44100 * 4) * 1000;
constexpr std::size_t kLargestSong = 0x7FFFFFFF;
// After a second signal the shut-down skips what can wait; if it still has
// not ended after this long, the signal thread silences and exits itself.
constexpr auto kHurryLimit = std::chrono::seconds(3);

const char* const usageText =
    "Usage: quarn-play [options] SONG...\n"
    "Plays Standard MIDI Files in order through the built-in synth or other MIDI outputs.\n"
    "A SONG of - is read from standard input.\n"
    "\n"
    "  --device N         output device: a number or part of its name (repeatable;\n"
    "                     default: the built-in synth, device 0)\n"
    "  --list-devices     list the MIDI output devices and the profile read, and exit\n"
    "  --soundfont FILE   SoundFont for the built-in synth\n"
    "  --gain G           gain of the built-in synth, 0 to 10 (default 0.25)\n"
    "  --midi-api API     system MIDI ports through alsa (default), jack or none\n"
    "  --record FILE      the recorder device writes to FILE (the recorder alone\n"
    "                     unless --device is given)\n"
    "  --loop-song        play the first song again and again\n"
    "  --loop-list        start the list again after the last song\n"
    "  --delay S          seconds to wait between songs (default 0)\n"
    "  --clock            send MIDI clock (0xF8) to the outputs\n"
    "  --transport        send MIDI Start/Stop/Continue\n"
    "  --tempo BPM        play at this tempo (10 to 1000), ignoring the song's tempo changes\n"
    "  --start-beat N     start playing at beat N\n"
    "  --max-seconds S    stop after S seconds of playing or rendering\n"
    "  --yes              play songs with damaged tracks (answers the question Yes)\n"
    "  --virtual          run on the virtual clock (as fast as possible)\n"
    "  --render FILE.wav  render offline through the built-in synth into FILE.wav\n"
    "  --quiet            no status line\n"
    "  --dump-sent        print every message sent: <ms> <device> <bytes>\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE.\n"
    "Exit status: 0 when every song played, 1 when a song could not be played,\n"
    "2 on a usage error, 3 when no output device could be used, 128 + N after\n"
    "signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 a closed output pipe).\n";

struct Options {
    std::vector<std::string> devices;
    std::vector<std::string> songs;
    std::string soundFont;
    std::string midiApi;
    std::string recordFile;
    std::string renderFile;
    bool listDevices = false;
    bool loopSong = false;
    bool loopList = false;
    bool sendClock = false;
    bool sendTransport = false;
    bool yes = false;
    bool virtualClock = false;
    bool dumpSent = false;
    bool quiet = false;
    bool gainGiven = false;
    double gain = kDefaultGain;
    int delaySeconds = 0;
    int tempo = 0;
    int startBeat = 0;
    double maxSeconds = 0;
};

// Messages of the loader and the port code, one line each on stderr, named
// after the song being loaded; questions take --yes as their answer.
class MessageReporter {
  public:
    explicit MessageReporter(bool yes) : yes_(yes) {}
    void beginSong(const std::string& name) {
        song_ = name;
        shown_ = 0;
        refused_ = false;
    }
    void endSong() { song_.clear(); }
    int shown() const { return shown_; }
    bool refused() const { return refused_; }

    int show(const char* boxText, UINT flags) {
        ++shown_;
        std::string text = flatten(boxText);
        std::string line = "quarn-play: ";
        if (!song_.empty()) {
            line += song_ + ": ";
            // The loader's texts that start with the path need it once only.
            if (text.compare(0, song_.size(), song_) == 0)
                text = flatten(text.substr(song_.size()));
        }
        line += text;
        int answer = IDOK;
        if ((flags & MB_TYPEMASK) != MB_OK) {
            answer = yes_ ? IDYES : DefaultAnswer(flags);
            if (answer == IDYES) {
                line += " Yes (--yes)";
            } else {
                line += " No; --yes plays the file anyway";
                refused_ = true;
            }
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        return answer;
    }

    // Line breaks and the blanks around them become one blank.
    static std::string flatten(const std::string& text) {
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

  private:
    bool yes_;
    std::string song_;
    int shown_ = 0;
    bool refused_ = false;
};

struct Player {
    Options options;
    std::string profile;
    std::vector<BYTE> standardInput;
    std::size_t songIndex = 0;
    std::size_t songsPlayed = 0;
    std::FILE* status = stdout;
    bool statusOnTerminal = false;
    bool statusLineOpen = false;
    std::string statusText; // what the open status line shows
    SendLog sendLog;
    bool started = false;
    DWORD startMs = 0;
    int exitCode = 0;
    bool outputFailed = false;
    bool stopping = false;
    bool limitReached = false;
    HWND window = nullptr;
    MessageReporter* reporter = nullptr;
    // The song playing.
    std::string songName;
    std::string trackText;
    std::uint64_t songTotalMs = 0;
    int tempo = 0;
    DWORD positionTicks = 0;
    DWORD songStartMs = 0;
    std::chrono::steady_clock::time_point wallStart;
    std::chrono::steady_clock::time_point lastDrawn;
};

Player* player = nullptr;

// Signals, as the signal thread saw them.
std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
std::atomic<bool> shutDownDone{false};

bool parseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || errno || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool parseNumber(const std::string& text, double low, double high, double& out) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "quarn-play: %s\nTry 'quarn-play --help'.\n", what.c_str());
    return kExitUsage;
}

// Returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    bool deviceGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            for (++i; i < argc; ++i)
                o.songs.push_back(argv[i]);
            break;
        }
        if (a.size() < 2 || a[0] != '-') {
            o.songs.push_back(a);
            continue;
        }
        std::string value;
        bool inlineValue = false;
        if (std::size_t eq = a.find('='); a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inlineValue = true;
        }
        bool* flag = a == "--list-devices" ? &o.listDevices
                     : a == "--loop-song"  ? &o.loopSong
                     : a == "--loop-list"  ? &o.loopList
                     : a == "--clock"      ? &o.sendClock
                     : a == "--transport"  ? &o.sendTransport
                     : a == "--yes"        ? &o.yes
                     : a == "--virtual"    ? &o.virtualClock
                     : a == "--dump-sent"  ? &o.dumpSent
                     : a == "--quiet"      ? &o.quiet
                                           : nullptr;
        const bool help = a == "-h" || a == "--help";
        if (flag || help || a == "--version") {
            if (inlineValue) return usageError(a + " takes no value");
            if (help) {
                std::fputs(usageText, stdout);
                return 0;
            }
            if (!flag) {
                std::printf("quarn-play %s\n", QUARN_VERSION);
                return 0;
            }
            *flag = true;
            continue;
        }
        static const char* const withValue[] = {
            "--device", "--soundfont", "--midi-api", "--record",     "--render",
            "--delay",  "--tempo",     "--gain",     "--start-beat", "--max-seconds",
        };
        bool known = false;
        for (const char* name : withValue)
            known = known || a == name;
        if (!known) return usageError("unknown option " + a);
        if (!inlineValue) {
            if (i + 1 >= argc) return usageError("missing value for " + a);
            value = argv[++i];
        }
        if (a == "--device") {
            o.devices.push_back(value);
            deviceGiven = true;
        } else if (a == "--soundfont") {
            o.soundFont = value;
        } else if (a == "--record") {
            o.recordFile = value;
        } else if (a == "--midi-api") {
            o.midiApi = value;
            if (value != "alsa" && value != "jack" && value != "none")
                return usageError("--midi-api takes alsa, jack or none: " + value);
        } else if (a == "--render") {
            o.renderFile = value;
        } else if (a == "--delay") {
            if (!parseInt(value.c_str(), 0, 3600, o.delaySeconds))
                return usageError("--delay takes seconds from 0 to 3600: " + value);
        } else if (a == "--tempo") {
            if (!parseInt(value.c_str(), 10, 1000, o.tempo))
                return usageError("--tempo takes a BPM from 10 to 1000: " + value);
        } else if (a == "--gain") {
            if (!parseNumber(value, 0, 10, o.gain))
                return usageError("--gain takes a number from 0 to 10: " + value);
            o.gainGiven = true;
        } else if (a == "--max-seconds") {
            if (!parseNumber(value, 0.001, 1e7, o.maxSeconds))
                return usageError("--max-seconds takes a number of seconds above 0: " + value);
        } else if (!parseInt(value.c_str(), 1, 65535, o.startBeat)) {
            return usageError("--start-beat takes a beat from 1 to 65535: " + value);
        }
    }
    if (o.loopSong && o.loopList)
        return usageError("--loop-song and --loop-list exclude each other");
    if (!o.renderFile.empty() && (deviceGiven || !o.recordFile.empty()))
        return usageError("--render renders through the built-in synth alone; it takes no "
                          "--device or --record");
    std::size_t fromStdin = 0;
    for (const std::string& s : o.songs)
        fromStdin += s == "-";
    if (fromStdin > 1) return usageError("standard input (-) can be given only once");
    if (!o.listDevices && o.songs.empty()) return usageError("no song given");
    return -1;
}

std::string deviceName(UINT id) {
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(id, &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
    return caps.szPname;
}

bool isSynth(UINT id) {
    MIDIOUTCAPS caps{};
    return midiOutGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
           caps.wTechnology == MOD_SWSYNTH;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

void listDevices(std::FILE* out, const char* indent) {
    const UINT count = midiOutGetNumDevs();
    if (count == 0) std::fprintf(out, "%sno MIDI output devices\n", indent);
    for (UINT i = 0; i < count; ++i)
        std::fprintf(out, "%s%u: %s\n", indent, i, deviceName(i).c_str());
}

// Builds the device mask from --device arguments; false on an unknown device.
bool selectDevices(const std::vector<std::string>& wanted, DWORD& mask) {
    const UINT count = midiOutGetNumDevs();
    mask = 0;
    if (wanted.empty()) {
        if (count == 0) {
            std::fprintf(stderr, "quarn-play: no MIDI output device is available\n");
            return false;
        }
        mask = 1;
        return true;
    }
    for (const std::string& w : wanted) {
        int number = 0;
        bool found = false;
        if (parseInt(w.c_str(), 0, kMaxPorts - 1, number) && static_cast<UINT>(number) < count) {
            mask |= 1u << number;
            found = true;
        } else {
            for (UINT i = 0; i < count && i < kMaxPorts; ++i) {
                if (containsIgnoringCase(deviceName(i), w)) {
                    mask |= 1u << i;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            std::fprintf(stderr,
                         "quarn-play: no MIDI output device matches '%s'; the devices are:\n",
                         w.c_str());
            listDevices(stderr, "  ");
            return false;
        }
    }
    return true;
}

// Opens the selected devices. When one fails, says which and what else
// there is; for the built-in synth (no sound card, no sound server) it
// suggests a render to a file.
bool openDevices() {
    if (OpenPorts()) return true;
    const UINT count = midiOutGetNumDevs();
    for (UINT i = 0; i < count && i < kMaxPorts; ++i) {
        if (!((portSelection >> i) & 1) || midiPorts.enabled[i]) continue;
        if (isSynth(i))
            std::fprintf(stderr,
                         "quarn-play: no audio output: render to a file with --render FILE.wav, "
                         "or choose another device with --device:\n");
        else
            std::fprintf(stderr,
                         "quarn-play: device %u (%s) cannot be opened; choose another with "
                         "--device:\n",
                         i, deviceName(i).c_str());
        listDevices(stderr, "  ");
        break;
    }
    return false;
}

// Output to stdout or the status stream; a failed write (a closed pipe, a
// terminal that went away) ends playback as a signal would.
void requestStop(int exitStatus);

void checkOutput(std::FILE* out) {
    if (player->outputFailed || std::fflush(out) == 0) return;
    player->outputFailed = true;
    if (errno == EPIPE) requestStop(128 + SIGPIPE);
}

void drainSendLog() {
    if (player->outputFailed) {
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
    if (any) checkOutput(stdout);
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void observeSend(void*, UINT device, DWORD message) {
    if (!player->started) return;
    player->sendLog.push({timeGetTime() - player->startMs, device, message});
}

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

// The status line: on a terminal one line, drawn again in place; elsewhere
// one line per song and per tempo change.
void statusWrite(const std::string& text, bool inPlace) {
    if (player->options.quiet || player->outputFailed) return;
    std::FILE* out = player->status;
    if (inPlace && player->statusOnTerminal) {
        if (player->statusLineOpen && text == player->statusText) return;
        std::fprintf(out, "\r\033[K%s", text.c_str());
        player->statusText = text;
        player->statusLineOpen = true;
    } else {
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

std::string songTitle() {
    std::string title = player->songName;
    if (!player->trackText.empty()) title += " (" + player->trackText + ")";
    return title;
}

void drawStatus() {
    if (!player->statusOnTerminal) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - player->lastDrawn < std::chrono::milliseconds(50)) return;
    player->lastDrawn = now;
    const std::uint64_t elapsed = timeGetTime() - player->songStartMs;
    if (rendering()) {
        const std::uint64_t total = player->songTotalMs ? player->songTotalMs : 1;
        const int percent = static_cast<int>(std::min<std::uint64_t>(100, elapsed * 100 / total));
        const double wall = std::chrono::duration<double>(now - player->wallStart).count();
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
    const DWORD beat = (player->positionTicks + 1) / division;
    char text[128];
    std::snprintf(text, sizeof text, "  bar %lu:%lu  %s / %s  %d BPM",
                  static_cast<unsigned long>(beat / 4 + 1),
                  static_cast<unsigned long>(beat % 4 + 1), tools::clockText(elapsed).c_str(),
                  tools::clockText(player->songTotalMs).c_str(), player->tempo);
    statusWrite(songTitle() + text, true);
}

void songStartedStatus() {
    char text[64];
    if (player->statusOnTerminal) {
        player->lastDrawn = {};
        drawStatus();
        return;
    }
    std::snprintf(text, sizeof text, ", %s, tempo %d",
                  tools::clockText(player->songTotalMs).c_str(), player->tempo);
    statusWrite((rendering() ? "Rendering " : "Playing ") + songTitle() + text, false);
}

void tempoChangedStatus(int bpm) {
    if (bpm == player->tempo) return;
    player->tempo = bpm;
    if (player->statusOnTerminal) {
        player->lastDrawn = {};
        drawStatus();
    } else if (!rendering()) {
        statusWrite("Tempo " + std::to_string(bpm), false);
    }
}

// Why a song file cannot be played, before the loader sees it; empty when
// it looks like one. Never blocks: a FIFO is refused, not opened.
std::string songFileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a folder, not a song file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file (a FIFO, device or socket)";
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    if (st.st_size == 0) return "is empty";
    if (static_cast<std::uint64_t>(st.st_size) > kLargestSong) return "is too large for a song";
    return {};
}

std::string displayName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

// Loads the song at songIndex; false (after one line saying why) when it
// cannot be played.
bool loadCurrent() {
    Options& o = player->options;
    const std::string& path = o.songs[player->songIndex];
    const std::string name = displayName(path);
    std::string problem;
    if (path == "-") {
        if (player->standardInput.empty())
            problem = ::isatty(STDIN_FILENO) ? "is a terminal, not a song" : "is empty";
    } else {
        problem = songFileProblem(path);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "quarn-play: %s: %s\n", name.c_str(), problem.c_str());
        return false;
    }
    player->reporter->beginSong(path == "-" ? name : path);
    bool loaded = false;
    if (path == "-") {
        SongFileLoad load = loadSongFromImage(player->window, player->standardInput.data(),
                                              player->standardInput.size(), name.c_str());
        loaded = load.headerRead && load.headerResult != -1 && songHeader->eventList;
    } else {
        loaded = loadSongFile(player->window, path.c_str()) != -1 && songHeader->eventList;
    }
    const int shown = player->reporter->shown();
    player->reporter->endSong();
    if (!loaded) {
        if (shown == 0) std::fprintf(stderr, "quarn-play: %s: cannot be loaded\n", name.c_str());
        return false;
    }
    ResetBarBeat();
    if (static_cast<std::uint32_t>(o.startBeat) > songHeader->songBeats) {
        std::fprintf(stderr,
                     "quarn-play: %s: --start-beat %d is past the end of the song (%u beats)\n",
                     name.c_str(), o.startBeat, unsigned{songHeader->songBeats});
        return false;
    }
    return true;
}

// Starts the song loaded at songIndex.
void playCurrent() {
    const Options& o = player->options;
    const std::string& path = o.songs[player->songIndex];
    player->songName = displayName(path);
    player->trackText = tools::firstTrackName(*songHeader);
    player->tempo = o.tempo ? o.tempo : songInitialTempo;
    player->songTotalMs = tools::songMs(*songHeader, songInitialTempo, o.tempo);
    player->positionTicks = 0;
    if (o.tempo) SetTempoFromUser(o.tempo);
    markStarted();
    player->songStartMs = timeGetTime();
    if (o.startBeat > 1) {
        const std::uint32_t tick =
            static_cast<std::uint32_t>(o.startBeat - 1) * songHeader->division;
        player->songStartMs -=
            static_cast<DWORD>(tools::msAtTick(*songHeader, tick, songInitialTempo, o.tempo));
        player->positionTicks = tick;
    }
    ++player->songsPlayed;
    songStartedStatus();
    if (o.startBeat > 1) {
        lastSeekBeat = 0;
        SeekToBeat(o.startBeat);
        ResumePlayback();
    } else {
        StartPlayback();
    }
}

void finish() {
    if (player->stopping) return;
    player->stopping = true;
    StopPlayback();
    endStatusLine();
    PostQuitMessage(0);
}

void requestStop(int exitStatus) {
    if (!player->exitCode || player->exitCode == kExitSongFailed) player->exitCode = exitStatus;
    finish();
}

// Loads the song at `index`, or the following ones when it cannot be
// played; false when none is left.
bool loadFrom(std::size_t index) {
    const std::size_t count = player->options.songs.size();
    for (std::size_t tried = 0; tried < count; ++tried) {
        if (index >= count) {
            if (!player->options.loopList) break;
            index = 0;
        }
        player->songIndex = index;
        if (loadCurrent()) return true;
        player->exitCode = kExitSongFailed;
        ++index;
    }
    return false;
}

void playFrom(std::size_t index) {
    if (loadFrom(index))
        playCurrent();
    else
        finish();
}

void nextSongAfterDelay() {
    if (player->options.delaySeconds > 0)
        SetTimer(player->window, TIMER_SONG_DELAY, player->options.delaySeconds * 1000u, nullptr);
    else
        PostMessage(player->window, WM_COMMAND, CMD_NEXT, 1);
}

// Closes every device that has gone away (its message is already out);
// stops when none is left.
void watchDevices() {
    bool anyOpen = false;
    for (int i = 0; i < midiPorts.deviceCount && i < kMaxPorts; ++i) {
        HMIDIOUT handle = midiPorts.handles[i];
        if (!handle) continue;
        if (!platform::MidiOutLost(handle)) {
            anyOpen = true;
            continue;
        }
        storeShared(midiPorts.handles[i], nullptr);
        midiOutClose(handle);
    }
    if (!anyOpen && !player->stopping) {
        std::fprintf(stderr, "quarn-play: no output device is left; stopping\n");
        requestStop(kExitNoDevice);
    }
}

// The caps of --max-seconds and of the WAV format.
void checkLimits() {
    const std::uint64_t played = playedMs();
    const Options& o = player->options;
    if (o.maxSeconds > 0 && played >= static_cast<std::uint64_t>(o.maxSeconds * 1000)) {
        endStatusLine();
        std::fprintf(stderr, "quarn-play: stopped after %s (--max-seconds)\n",
                     tools::clockText(played).c_str());
        player->limitReached = true;
        finish();
    } else if (rendering() && played + kRenderTailMs >= kWavLimitMs) {
        endStatusLine();
        std::fprintf(stderr, "quarn-play: stopped after %s: a WAV file holds no more audio\n",
                     tools::clockText(played).c_str());
        player->limitReached = true;
        finish();
    }
}

LRESULT CALLBACK playerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case NOTIFY_TEMPO:
            ShowTempo(static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))));
            return 0;
        case NOTIFY_POSITION:
            // The status line is the position display.
            player->positionTicks = static_cast<DWORD>(lParam);
            drawStatus();
            checkLimits();
            return 0;
        case CMD_STOP:
            // The song has ended (the engine repeats this until stopped).
            if (StopPlayback()) {
                endStatusLine();
                if (player->songIndex + 1 < player->options.songs.size())
                    nextSongAfterDelay();
                else
                    finish();
            }
            return 0;
        case CMD_NEXT:
            if (lParam == 0) {
                nextSongAfterDelay(); // the engine's request at the end of the song
            } else if (!player->stopping) {
                StopPlayback();
                playFrom(player->songIndex + 1);
            }
            return 0;
        }
        return 0;
    case WM_TIMER:
        if (wParam == TIMER_SONG_DELAY) {
            KillTimer(hwnd, TIMER_SONG_DELAY);
            PostMessage(hwnd, WM_COMMAND, CMD_NEXT, 1);
        } else if (wParam == TIMER_DRAIN) {
            drainSendLog();
        } else if (wParam == TIMER_WATCH) {
            watchDevices();
            checkLimits();
            // The elapsed time moves on between beats too.
            if (!player->stopping && loadShared(songHeader->timerId) != 0) drawStatus();
        }
        return 0;
    case WM_CLOSE:
        // A signal: the status is that of the first one.
        if (int sig = firstSignal.load()) requestStop(128 + sig);
        finish();
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// SIGINT, SIGTERM and SIGHUP are taken by a thread of their own, which asks
// the window to close: playback stops and every device is silenced and
// closed. A second signal makes the shut-down skip what can wait; should it
// still not end, this thread silences the devices and exits itself.
void startSignalThread(sigset_t signals, HWND window) {
    std::thread([signals, window] {
        for (;;) {
            int sig = 0;
            if (sigwait(&signals, &sig) != 0) continue;
            int expected = 0;
            firstSignal.compare_exchange_strong(expected, sig);
            const int count = signalCount.fetch_add(1) + 1;
            PostMessage(window, WM_CLOSE, 0, 0);
            if (count == 2) {
                std::this_thread::sleep_for(kHurryLimit);
                if (!shutDownDone.load()) {
                    AllNotesOff();
                    // Exit handlers close the devices, which finishes the
                    // recording file.
                    std::exit(128 + firstSignal.load());
                }
            }
        }
    }).detach();
}

// The loader's and the transport's messages go to stderr, the tempo to the
// status line; the song record plays through the port table.
int reportMessage(HWND, const char* text, const char*, UINT flags) {
    return player->reporter->show(text, flags);
}

void connectLayers() {
    LoadHandoff handoff = playbackHandoff();
    // The status line shows the tempo the engine plays, not the loaded one.
    handoff.showTempo = nullptr;
    handoff.showMessage = &reportMessage;
    setLoadHandoff(handoff);
    setTransportScreen({.showTempo = [](int bpm, const char*) { tempoChangedStatus(bpm); },
                        .showMessage = &reportMessage});
}

bool hurrying() {
    return signalCount.load() >= 2;
}

// Reads standard input whole, at most the size of a song.
std::vector<BYTE> readStandardInput() {
    std::vector<BYTE> bytes;
    if (::isatty(STDIN_FILENO)) return bytes;
    BYTE chunk[65536];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > kLargestSong) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

// The profile's device settings. A profile that is not a regular readable
// file is not read (a FIFO would block); a byte order mark that hides a
// section and a SynthGain that is not a number get one warning line each.
platform::DeviceSettings readSettings(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "quarn-play: %s is not a regular file; its settings are ignored\n",
                     path.c_str());
        return {};
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "quarn-play: cannot read %s (%s); its settings are ignored\n",
                     path.c_str(), std::strerror(errno));
        return {};
    }
    char head[256] = {};
    ssize_t n = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    if (n >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
        std::string first(head + 3, static_cast<std::size_t>(n - 3));
        first = first.substr(0, first.find_first_of("\r\n"));
        std::fprintf(stderr,
                     "quarn-play: %s starts with a UTF-8 byte order mark, which hides %s; save "
                     "it without one\n",
                     path.c_str(),
                     first.empty() || first[0] != '[' ? "its first line"
                                                      : ("section " + first).c_str());
    }
    platform::DeviceSettings settings = platform::ReadDeviceSettings(path.c_str());
    char gain[256] = {};
    GetPrivateProfileString("Devices", "SynthGain", "", gain, sizeof gain, path.c_str());
    double value = 0;
    if (!gain[0] || !parseNumber(gain, 0, 10, value)) {
        if (gain[0])
            std::fprintf(stderr,
                         "quarn-play: %s: SynthGain '%s' is not a number from 0 to 10; using %g\n",
                         path.c_str(), gain, kDefaultGain);
        settings.synthGain = kDefaultGain;
    }
    return settings;
}

// The closing line of a render, which says what the file holds.
void reportRender() {
    const Options& o = player->options;
    const std::string length = tools::clockText(playedMs());
    if (firstSignal.load() || (player->exitCode > 128))
        std::fprintf(stderr, "quarn-play: render interrupted; %s holds the first %s\n",
                     o.renderFile.c_str(), length.c_str());
    else if (player->exitCode == kExitSongFailed)
        std::fprintf(stderr, "quarn-play: rendered %zu of %zu songs (%s) to %s\n",
                     player->songsPlayed, o.songs.size(), length.c_str(), o.renderFile.c_str());
    else if (player->exitCode == 0)
        statusWrite("Rendered " + length + " to " + o.renderFile, false);
}

} // namespace

int main(int argc, char** argv) {
    static Player state;
    player = &state;
    if (int rc = parseOptions(argc, argv, state.options); rc >= 0) return rc;
    Options& o = state.options;
    if (o.dumpSent) state.status = stderr;
    state.statusOnTerminal = ::isatty(fileno(state.status));
    if (!o.recordFile.empty() && o.devices.empty()) o.devices = {"MIDI Recorder"};

    // A song from standard input is read before anything opens; Ctrl+C
    // still ends the program while it waits for the bytes.
    for (const std::string& s : o.songs)
        if (s == "-") state.standardInput = readStandardInput();

    // Block the stop signals before any thread starts, so only the signal
    // thread takes them. A closed output pipe shows as a failed write.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    workDir = platform::ProgramDirectory();
    state.profile = platform::ProgramProfilePath(workDir);
    platform::DeviceSettings settings = readSettings(state.profile);
    if (!o.soundFont.empty()) settings.soundFont = o.soundFont;
    if (!o.midiApi.empty()) settings.midiApi = o.midiApi;
    if (!o.recordFile.empty()) settings.recorderFile = o.recordFile;
    if (o.gainGiven) settings.synthGain = o.gain;
    if (!o.renderFile.empty()) {
        o.virtualClock = true;
        settings.audioDriver = "file";
        settings.audioFile = o.renderFile;
        o.devices = {"0"};
    }
    if (o.virtualClock) platform::UseVirtualClock(kVirtualStartMs);
    platform::ConfigureMidiDevices(settings);

    if (o.listDevices) {
        struct stat st {};
        std::printf("profile: %s%s\n", state.profile.c_str(),
                    ::stat(state.profile.c_str(), &st) == 0 ? "" : " (not found: defaults)");
        listDevices(stdout, "");
        return 0;
    }

    MessageReporter reporter(o.yes);
    state.reporter = &reporter;
    connectLayers();

    // The tool takes its devices from the command line, not from the
    // program's saved selection.
    profilePath.clear();
    if (!selectDevices(o.devices, portSelection)) return kExitNoDevice;

    WNDCLASS wc{0, playerProc, "QuarnPlay"};
    RegisterClass(&wc);
    HWND window = CreateWindow("QuarnPlay", "quarn-play", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    state.window = window;
    mainWindow = window;
    loopSongOption = o.loopSong;
    loopListOption = o.loopList;
    sendTransportOption = o.sendTransport;
    startSignalThread(signals, window);
    bindSongHeader();
    storeShared(songHeader->sendClock, o.sendClock);

    // The first song that plays is loaded before any device opens: a run in
    // which no song plays creates no WAV file and leaves an existing
    // recording as it was.
    if (!loadFrom(0)) return firstSignal.load() ? 128 + firstSignal.load() : kExitSongFailed;
    if (!openDevices()) return kExitNoDevice;
    AssignPortsToTracks();
    if (o.dumpSent) {
        platform::SetMidiSendObserver(observeSend, nullptr);
        SetTimer(window, TIMER_DRAIN, kDrainMs, nullptr);
    }
    SetTimer(window, TIMER_WATCH, kWatchMs, nullptr);
    if (firstSignal.load())
        requestStop(128 + firstSignal.load());
    else
        playCurrent();

    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    StopPlayback();
    endStatusLine();
    // Let the last notes ring out into the rendered file before it closes,
    // unless a second signal asks for haste.
    if (rendering() && !hurrying()) platform::RenderSynthAudio(timeGetTime() + kRenderTailMs);
    ClosePorts();
    shutDownDone.store(true);
    if (int sig = firstSignal.load(); sig && state.exitCode < 128) state.exitCode = 128 + sig;
    if (rendering()) reportRender();
    platform::SetMidiSendObserver(nullptr, nullptr);
    drainSendLog();
    if (state.sendLog.dropped())
        std::fprintf(stderr, "quarn-play: %zu sent messages were not logged\n",
                     state.sendLog.dropped());
    if (!state.outputFailed) std::fflush(stdout);
    return state.exitCode;
}
