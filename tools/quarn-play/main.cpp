// quarn-play: plays songs through the playback library without a window.
//
// Every way out short of SIGKILL silences every open device (All Notes Off)
// and closes it, which finishes the recording file: the end of the list, an
// error, SIGINT, SIGTERM, SIGHUP and a closed output pipe. The exit status
// then follows the shell's convention (128 + the signal's number).
#include "platform/kernel/program_dir.h"
#include "platform/mmsystem/mmsystem.h"
#include "song/song_header.h"
#include "tools/quarn-play/devices.h"
#include "tools/quarn-play/options.h"
#include "tools/quarn-play/output.h"
#include "tools/quarn-play/player.h"
#include "tools/quarn-play/run_loop.h"
#include "transport/ports.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnplay;

namespace {

constexpr UINT kDrainMs = 20;
constexpr UINT kWatchMs = 100;
constexpr DWORD kVirtualStartMs = 1000;

// Standard input, output and error, when the program was started without
// them, are /dev/null: a file opened later must not take their place and
// receive the status lines.
void fillStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

// The status stream and a song from standard input, read before anything
// opens (Ctrl+C still ends the program while it waits for the bytes).
void prepareRun(Player& state) {
    const Options& o = state.options;
    if (o.dumpSent) state.status = stderr;
    state.statusOnTerminal = ::isatty(fileno(state.status));
    for (const std::string& s : o.songs)
        if (s == "-") state.standardInput = readStandardInput();
}

// Blocks the stop signals before any thread starts, so only the signal
// thread takes them. A closed output pipe shows as a failed write.
sigset_t blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signals;
}

// The profile's device settings with the command line's over them, and the
// clock: a render plays on the virtual clock into a WAV file.
platform::DeviceSettings configureDevices(Player& state) {
    Options& o = state.options;
    workDir = platform::ProgramDirectory();
    state.profile = platform::ProgramProfilePath(workDir);
    platform::DeviceSettings settings = readSettings(state.profile);
    if (!o.soundFont.empty()) settings.soundFont = o.soundFont;
    if (!o.midiApi.empty()) settings.midiApi = o.midiApi;
    if (!o.recordFile.empty()) settings.recorderFile = o.recordFile;
    if (o.gainGiven) settings.synthGain = o.gain;
    for (const auto& [key, value] : o.sound)
        platform::SetSoundValue(settings, *key, value);
    if (!o.renderFile.empty()) {
        o.virtualClock = true;
        settings.audioDriver = "file";
        settings.audioFile = o.renderFile;
        settings.audioFormat = o.format;
    }
    if (o.virtualClock) platform::UseVirtualClock(kVirtualStartMs);
    platform::ConfigureMidiDevices(settings);
    return settings;
}

// --list-devices: the profile read and the devices.
int listProfileAndDevices(const Player& state) {
    struct stat st {};
    std::printf("profile: %s%s\n", state.profile.c_str(),
                ::stat(state.profile.c_str(), &st) == 0 ? "" : " (not found: defaults)");
    listDevices(stdout, "");
    return 0;
}

// The message-only window that takes the engine's notifications, and the
// play options the transport reads.
HWND createPlayerWindow(Player& state) {
    const Options& o = state.options;
    WNDCLASS wc{0, playerProc, "QuarnPlay"};
    RegisterClass(&wc);
    HWND window = CreateWindow("QuarnPlay", "quarn-play", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    state.window = window;
    mainWindow = window;
    loopSongOption = o.loopSong;
    loopListOption = o.loopList;
    sendTransportOption = o.sendTransport;
    return window;
}

// Loads the first song that plays, opens the devices and starts it; -1 to
// run the message loop, else the exit status. The first song is loaded
// before any device opens: a run in which no song plays creates no WAV file
// and leaves an existing recording as it was.
int startPlaying(Player& state, HWND window) {
    bindSongHeader();
    storeShared(songHeader->sendClock, state.options.sendClock);
    if (!loadFrom(0)) return firstSignal.load() ? 128 + firstSignal.load() : kExitSongFailed;
    if (int rc = openDevices(); rc >= 0) return rc;
    AssignPortsToTracks();
    if (state.options.dumpSent) {
        platform::SetMidiSendObserver(observeSend, nullptr);
        SetTimer(window, TIMER_DRAIN, kDrainMs, nullptr);
    }
    SetTimer(window, TIMER_WATCH, kWatchMs, nullptr);
    if (firstSignal.load())
        requestStop(128 + firstSignal.load());
    else
        playCurrent();
    return -1;
}

void runMessageLoop() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// Stops, lets a render ring out (unless a second signal asks for haste),
// closes the devices and says what remains to say; returns the exit status.
int shutDown(Player& state) {
    StopPlayback();
    endStatusLine();
    if (rendering() && !hurrying()) platform::RenderSynthAudio(timeGetTime() + kRenderTailMs);
    ClosePorts();
    shutDownDone.store(true);
    // A recording that could not be written whole (its message is out).
    if (!platform::MidiOutWriteFailures().empty() && state.exitCode == 0)
        state.exitCode = kExitSongFailed;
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

} // namespace

int main(int argc, char** argv) {
    static Player state;
    player = &state;
    fillStandardStreams();
    if (int rc = parseOptions(argc, argv, state.options); rc >= 0) return rc;
    prepareRun(state);
    const sigset_t signals = blockStopSignals();
    const platform::DeviceSettings settings = configureDevices(state);
    if (state.options.listDevices) return listProfileAndDevices(state);

    MessageReporter reporter(state.options.yes);
    state.reporter = &reporter;
    connectLayers();
    // The tool takes its devices from the command line, not from the
    // program's saved selection.
    profilePath.clear();
    if (!selectDevices(state.options, portSelection)) return kExitNoDevice;
    if (!checkDeviceFiles(settings, portSelection)) return kExitSongFailed;

    HWND window = createPlayerWindow(state);
    startSignalThread(signals, window);
    if (int rc = startPlaying(state, window); rc >= 0) return rc;
    runMessageLoop();
    return shutDown(state);
}
