// quarn-play: plays songs through the playback library without a window.
#include "transport/program_state.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "platform/user/user.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "send_log.h"
#include "transport/panic.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NO_DEVICE = 3;
constexpr UINT TIMER_DRAIN = 10;
constexpr UINT DRAIN_MS = 20;
constexpr UINT TEMPO_TEXT_ID = 101;
constexpr UINT POSITION_TEXT_ID = 102;
constexpr DWORD VIRTUAL_START_MS = 1000;
constexpr DWORD RENDER_TAIL_MS = 2000;

const char* const usageText =
    "Usage: quarn-play [options] SONG...\n"
    "Plays Standard MIDI Files in order through the built-in synth or other MIDI outputs.\n"
    "\n"
    "  --device N         output device: a number or part of its name (repeatable;\n"
    "                     default: the built-in synth, device 0)\n"
    "  --list-devices     list the MIDI output devices and exit\n"
    "  --soundfont FILE   SoundFont for the built-in synth\n"
    "  --midi-api API     system MIDI ports through alsa (default), jack or none\n"
    "  --record FILE      the recorder device (1) writes to FILE\n"
    "  --loop-song        play the first song again and again\n"
    "  --loop-list        start the list again after the last song\n"
    "  --delay S          seconds to wait between songs (default 0)\n"
    "  --clock            send MIDI clock (0xF8) to the outputs\n"
    "  --transport        send MIDI Start/Stop/Continue\n"
    "  --tempo BPM        play at this tempo (10 to 1000), ignoring the song's tempo changes\n"
    "  --start-beat N     start playing at beat N\n"
    "  --yes              play songs with damaged tracks (answers the question Yes)\n"
    "  --virtual          run on the virtual clock (as fast as possible)\n"
    "  --render FILE.wav  render offline through the built-in synth into FILE.wav\n"
    "  --dump-sent        print every message sent: <ms> <device> <bytes>\n"
    "  --help             show this help\n";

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
    int delaySeconds = 0;
    int tempo = 0;
    int startBeat = 0;
};

struct Player {
    Options options;
    std::size_t songIndex = 0;
    std::FILE* status = stdout;
    std::string lastTempoText;
    std::string lastPositionText;
    SendLog sendLog;
    bool started = false;
    DWORD startMs = 0;
    int exitCode = 0;
    HWND window = nullptr;
};

Player* player = nullptr;

bool parseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

int usageError(const char* what, const char* arg = "") {
    std::fprintf(stderr, "quarn-play: %s%s\nTry 'quarn-play --help'.\n", what, arg);
    return EXIT_USAGE;
}

// Returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        const char* v = nullptr;
        if (a == "--help") {
            std::fputs(usageText, stdout);
            return 0;
        } else if (a == "--list-devices") {
            o.listDevices = true;
        } else if (a == "--loop-song") {
            o.loopSong = true;
        } else if (a == "--loop-list") {
            o.loopList = true;
        } else if (a == "--clock") {
            o.sendClock = true;
        } else if (a == "--transport") {
            o.sendTransport = true;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a == "--virtual") {
            o.virtualClock = true;
        } else if (a == "--dump-sent") {
            o.dumpSent = true;
        } else if (a == "--device" || a == "--soundfont" || a == "--midi-api" || a == "--record" ||
                   a == "--render" || a == "--delay" || a == "--tempo" || a == "--start-beat") {
            if (!(v = value(a.c_str()))) return usageError("missing value for ", a.c_str());
            if (a == "--device") {
                o.devices.push_back(v);
            } else if (a == "--soundfont") {
                o.soundFont = v;
            } else if (a == "--record") {
                o.recordFile = v;
            } else if (a == "--midi-api") {
                o.midiApi = v;
                if (o.midiApi != "alsa" && o.midiApi != "jack" && o.midiApi != "none")
                    return usageError("--midi-api takes alsa, jack or none: ", v);
            } else if (a == "--render") {
                o.renderFile = v;
            } else if (a == "--delay") {
                if (!parseInt(v, 0, 3600, o.delaySeconds))
                    return usageError("--delay takes seconds from 0 to 3600: ", v);
            } else if (a == "--tempo") {
                if (!parseInt(v, 10, 1000, o.tempo))
                    return usageError("--tempo takes a BPM from 10 to 1000: ", v);
            } else if (!parseInt(v, 1, 65535, o.startBeat)) {
                return usageError("--start-beat takes a beat from 1 to 65535: ", v);
            }
        } else if (a.size() > 1 && a[0] == '-' && a != "--") {
            return usageError("unknown option ", a.c_str());
        } else {
            if (a == "--") {
                for (++i; i < argc; ++i)
                    o.songs.push_back(argv[i]);
                break;
            }
            o.songs.push_back(a);
        }
    }
    if (o.loopSong && o.loopList)
        return usageError("--loop-song and --loop-list exclude each other");
    if (!o.listDevices && o.songs.empty()) return usageError("no song given");
    return -1;
}

std::string deviceName(UINT id) {
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(id, &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
    return caps.szPname;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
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
        if (parseInt(w.c_str(), 0, MAX_PORTS - 1, number) && static_cast<UINT>(number) < count) {
            mask |= 1u << number;
            found = true;
        } else {
            for (UINT i = 0; i < count && i < MAX_PORTS; ++i) {
                if (containsIgnoringCase(deviceName(i), w)) {
                    mask |= 1u << i;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            std::fprintf(stderr, "quarn-play: no MIDI output device matches '%s'\n", w.c_str());
            return false;
        }
    }
    return true;
}

void drainSendLog() {
    SendLog::Entry e;
    while (player->sendLog.pop(e))
        printSendEntry(stdout, e);
}

void observeSend(void*, UINT device, DWORD message) {
    if (!player->started) return;
    player->sendLog.push({timeGetTime() - player->startMs, device, message});
}

void printIfChanged(HWND control, std::string& last) {
    char text[128] = {};
    GetWindowText(control, text, sizeof text);
    if (last == text) return;
    last = text;
    std::fprintf(player->status, "%s\n", text);
    std::fflush(player->status);
}

void markStarted() {
    if (player->started) return;
    player->startMs = timeGetTime();
    player->started = true;
}

// Loads the current song and starts it; false when it cannot be played.
bool loadAndPlayCurrent() {
    const std::string& path = player->options.songs[player->songIndex];
    std::fprintf(player->status, "Playing %s\n", path.c_str());
    if (loadSongFile(player->window, path.c_str()) == -1 || !songHeader->eventList) return false;
    ResetBarBeat();
    if (player->options.tempo) {
        SetTempoFromUser(player->options.tempo);
        ShowTempo(player->options.tempo);
    }
    // Every song's tempo is shown, also when it is the one before (then the
    // engine's tick factor stays and no NOTIFY_TEMPO comes).
    player->lastTempoText.clear();
    printIfChanged(tempoText, player->lastTempoText);
    markStarted();
    if (player->options.startBeat > 1) {
        lastSeekBeat = 0;
        SeekToBeat(player->options.startBeat);
        ResumePlayback();
    } else {
        StartPlayback();
    }
    return true;
}

void finish() {
    StopPlayback();
    PostQuitMessage(player->exitCode);
}

// Plays the song at songIndex, or the following ones when it cannot be
// played; ends when none is left.
void playFrom(std::size_t index) {
    const std::size_t count = player->options.songs.size();
    for (std::size_t tried = 0; tried < count; ++tried) {
        if (index >= count) {
            if (!player->options.loopList) break;
            index = 0;
        }
        player->songIndex = index;
        if (loadAndPlayCurrent()) return;
        player->exitCode = 1;
        ++index;
    }
    finish();
}

void nextSongAfterDelay() {
    if (player->options.delaySeconds > 0)
        SetTimer(player->window, TIMER_SONG_DELAY, player->options.delaySeconds * 1000u, nullptr);
    else
        PostMessage(player->window, WM_COMMAND, CMD_NEXT, 1);
}

LRESULT CALLBACK playerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case NOTIFY_TEMPO:
            ShowTempo(static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))));
            printIfChanged(tempoText, player->lastTempoText);
            return 0;
        case NOTIFY_POSITION:
            ShowPosition(static_cast<DWORD>(lParam));
            printIfChanged(positionText, player->lastPositionText);
            return 0;
        case CMD_STOP:
            // The song has ended (the engine repeats this until stopped).
            if (StopPlayback()) {
                if (player->songIndex + 1 < player->options.songs.size())
                    nextSongAfterDelay();
                else
                    finish();
            }
            return 0;
        case CMD_NEXT:
            if (lParam == 0) {
                nextSongAfterDelay(); // the engine's request at the end of the song
            } else {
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
        }
        return 0;
    case WM_CLOSE:
        finish();
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Ctrl+C and SIGTERM are taken by a thread of their own, which asks the
// window to close: playback stops and the ports close, so no note hangs. A
// second one ends the program at once, after All Notes Off, and after the
// devices have been closed (what they still hold goes out, the recording is
// finished).
void startSignalThread(sigset_t signals, HWND window) {
    std::thread([signals, window] {
        int sig = 0;
        sigwait(&signals, &sig);
        // The shut-down clears the table's entries before it closes them.
        HMIDIOUT open[MAX_PORTS];
        for (int i = 0; i < MAX_PORTS; ++i)
            open[i] = loadShared(midiPorts.handles[i]);
        PostMessage(window, WM_CLOSE, 0, 0);
        sigwait(&signals, &sig);
        AllNotesOff();
        // Also waits for a close that the shut-down has begun.
        for (HMIDIOUT handle : open)
            if (handle) midiOutClose(handle);
        std::_Exit(130);
    }).detach();
}

std::string programDirectory(const char* argv0) {
    char buffer[4096] = {};
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : argv0;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void listDevices() {
    const UINT count = midiOutGetNumDevs();
    if (count == 0) std::printf("no MIDI output devices\n");
    for (UINT i = 0; i < count; ++i)
        std::printf("%u: %s\n", i, deviceName(i).c_str());
}

} // namespace

int main(int argc, char** argv) {
    static Player state;
    player = &state;
    if (int rc = parseOptions(argc, argv, state.options); rc >= 0) return rc;
    Options& o = state.options;
    if (o.dumpSent) state.status = stderr;

    // Block the stop signals before any thread starts, so only the signal
    // thread takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    workDir = programDirectory(argv[0]);
    const std::string programProfile = workDir + "/quarn.ini";
    platform::DeviceSettings settings = platform::ReadDeviceSettings(programProfile.c_str());
    if (!o.soundFont.empty()) settings.soundFont = o.soundFont;
    if (!o.midiApi.empty()) settings.midiApi = o.midiApi;
    if (!o.recordFile.empty()) settings.recorderFile = o.recordFile;
    if (!o.renderFile.empty()) {
        o.virtualClock = true;
        settings.audioDriver = "file";
        settings.audioFile = o.renderFile;
        o.devices = {"0"};
    }
    if (o.virtualClock) platform::UseVirtualClock(VIRTUAL_START_MS);
    platform::ConfigureMidiDevices(settings);

    if (o.listDevices) {
        listDevices();
        return 0;
    }

    ConsolePresenter presenter;
    if (o.yes) presenter.setDefaultAnswer(IDYES);
    SetMessageBoxPresenter(&presenter);

    // The tool takes its devices from the command line, not from the
    // program's saved selection.
    profilePath.clear();
    if (!selectDevices(o.devices, portSelection)) return EXIT_NO_DEVICE;
    if (!OpenPorts()) return EXIT_NO_DEVICE;

    WNDCLASS wc{0, playerProc, "QuarnPlay"};
    RegisterClass(&wc);
    HWND window = CreateWindow("QuarnPlay", "quarn-play", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    state.window = window;
    mainWindow = window;
    tempoText = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 0, 0, window, TEMPO_TEXT_ID, nullptr);
    positionText =
        CreateWindow("STATIC", "", WS_CHILD, 0, 0, 0, 0, window, POSITION_TEXT_ID, nullptr);
    loopSongOption = o.loopSong;
    loopListOption = o.loopList;
    sendTransportOption = o.sendTransport;
    if (o.dumpSent) {
        platform::SetMidiSendObserver(observeSend, nullptr);
        SetTimer(window, TIMER_DRAIN, DRAIN_MS, nullptr);
    }
    startSignalThread(signals, window);

    bindSongHeader();
    storeShared(songHeader->sendClock, o.sendClock);
    playFrom(0);

    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    StopPlayback();
    // Let the last notes ring out into the rendered file before it closes.
    if (!o.renderFile.empty()) platform::RenderSynthAudio(timeGetTime() + RENDER_TAIL_MS);
    ClosePorts();
    if (!o.renderFile.empty()) std::fprintf(state.status, "Rendered to %s\n", o.renderFile.c_str());
    platform::SetMidiSendObserver(nullptr, nullptr);
    drainSendLog();
    if (state.sendLog.dropped())
        std::fprintf(stderr, "quarn-play: %zu sent messages were not logged\n",
                     state.sendLog.dropped());
    std::fflush(stdout);
    return state.exitCode;
}
