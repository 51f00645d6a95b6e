#include "tools/quarn-play/run_loop.h"

#include "platform/user/message_box.h"
#include "shared/short_message.h"
#include "shared/track_send.h"
#include "song/event_list.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "song/track_name.h"
#include "tools/common/song_time.h"
#include "tools/quarn-play/devices.h"
#include "tools/quarn-play/player.h"
#include "transport/panic.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quarnplay {

namespace {

// The largest song file read.
constexpr std::size_t kLargestSong = 0x7FFFFFFF;
// The largest data chunk a WAV file holds, in milliseconds of 16-bit stereo
// at the synth's 44100 frames per second.
constexpr std::uint64_t kWavLimitMs = (0xFFFFFFFFull - 44) / (44100 * 4) * 1000;
// After a second signal the shut-down skips what can wait; if it still has
// not ended after this long, the signal thread silences and exits itself.
constexpr auto kHurryLimit = std::chrono::seconds(3);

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

// The next song comes by a window timer, not a posted message: a queue
// that the engine's notifications fill cannot lose it.
void nextSongAfterDelay() {
    const UINT delayMs =
        player->options.delaySeconds > 0 ? player->options.delaySeconds * 1000u : 1;
    SetTimer(player->window, TIMER_SONG_DELAY, delayMs, nullptr);
}

int reportMessage(HWND, const char* text, const char*, UINT flags) {
    return player->reporter->show(text, flags);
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

void playFrom(std::size_t index) {
    if (loadFrom(index))
        playCurrent();
    else
        finish();
}

} // namespace

// --track: the user's settings over the song's tracks, as the window's
// track settings make them (an override is marked as the window marks it).
void applyTrackOverrides() {
    for (const TrackOverride& o : player->options.tracks) {
        if (!songHeader->trackTable || o.track >= songHeader->trackCount) continue;
        TrackRecord& track = songHeader->trackTable[o.track];
        if (o.channel) {
            storeShared(track.channel, static_cast<std::uint8_t>(o.channel));
            storeShared(track.channelChanges, std::int16_t{0});
        }
        const std::pair<int, std::pair<std::uint8_t TrackRecord::*, std::int16_t TrackRecord::*>>
            values[] = {{o.patch, {&TrackRecord::patch, &TrackRecord::patchChanges}},
                        {o.volume, {&TrackRecord::volume, &TrackRecord::volumeChanges}},
                        {o.pan, {&TrackRecord::pan, &TrackRecord::panChanges}}};
        for (const auto& [value, fields] : values) {
            if (value < 0) continue;
            storeShared(track.*fields.first, static_cast<std::uint8_t>(value));
            storeShared(track.*fields.second, std::int16_t{-1});
        }
        if (o.mute) storeShared(track.portCount, std::int16_t{0});
        // The window sent each value as it was chosen: so does this, before
        // the song's first event.
        const int channel = loadShared(track.channel);
        if (o.mute || channel == 0) continue;
        if (o.patch >= 0)
            sendToTrackPorts(
                track, channelMessage(kProgramChange, channel - 1, static_cast<BYTE>(o.patch)));
        if (o.volume >= 0)
            sendToTrackPorts(track, channelMessage(kControlChange, channel - 1, kControllerVolume,
                                                   static_cast<BYTE>(o.volume)));
        if (o.pan >= 0)
            sendToTrackPorts(track, channelMessage(kControlChange, channel - 1, kControllerPan,
                                                   static_cast<BYTE>(o.pan)));
    }
}

void playCurrent() {
    const Options& o = player->options;
    const std::string& path = o.songs[player->songIndex];
    player->songName = displayName(path);
    player->trackText = firstTrackName(*songHeader);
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
    applyTrackOverrides();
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

void nextSong() {
    if (player->stopping) return;
    StopPlayback();
    playFrom(player->songIndex + 1);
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
            } else {
                nextSong();
            }
            return 0;
        }
        return 0;
    case WM_TIMER:
        if (wParam == TIMER_SONG_DELAY) {
            KillTimer(hwnd, TIMER_SONG_DELAY);
            nextSong();
        } else if (wParam == TIMER_DRAIN) {
            drainSendLog();
        } else if (wParam == TIMER_WATCH) {
            // A signal whose WM_CLOSE found the queue full ends here.
            if (int sig = firstSignal.load()) requestStop(128 + sig);
            watchOutput();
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

void startSignalThread(sigset_t signals, HWND window) {
    std::thread([signals, window] {
        pthread_setname_np(pthread_self(), "signals");
        for (;;) {
            int sig = 0;
            if (sigwait(&signals, &sig) != 0) continue;
            int expected = 0;
            firstSignal.compare_exchange_strong(expected, sig);
            const int count = signalCount.fetch_add(1) + 1;
            // The loop also checks firstSignal on its watch timer, so a
            // queue full of the engine's notifications cannot lose the end.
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

} // namespace quarnplay
