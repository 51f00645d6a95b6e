// A track's volume changed while a dense song plays, on the real clock: the
// main window (window model, no display) plays to the recorder device; one
// second in, the user drags the volume of track 1 to 40 and lets go, with
// the engine's notifications of 30 ms still waiting in the queue. The
// recording then tells what went out: of track 1's volume messages in the
// 100 ms after the change (the first message with the new value, sent at
// once, marks it), how many carry the new value, and how many of the song's
// own values went out after the change at all.
#include "app/main_window.h"
#include "app/win_main.h"
#include "bench/bench_songs.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "tests/song/smf_builder.h"
#include "tests/support/presenters.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

void registerQuarnResources();

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kSongVolume = 100;
constexpr std::uint8_t kNewVolume = 40;
constexpr std::uint32_t kWindowMs = 100;
constexpr int kBusyMs = 30;

// Four tracks on channels 1 to 4, 96 ticks per beat at 120 BPM (5.2 ms a
// tick), 12 s long: notes on every tick in each, and track 1 sets its volume
// on every second tick. About 1000 messages a second.
smf::Bytes denseSong() {
    smf::Track conductor;
    conductor.tempo(0, 500000).end();
    std::vector<smf::Track> tracks{conductor};
    for (std::uint8_t t = 0; t < 4; ++t) {
        smf::Track track;
        const auto on = static_cast<std::uint8_t>(0x90 | t);
        for (int tick = 0; tick < 96 * 24; ++tick) {
            const auto key = static_cast<std::uint8_t>(48 + tick % 24);
            if (t == 0 && tick % 2 == 0) track.event(0, {0xB0, 7, kSongVolume});
            track.event(0, {on, key, 90}).event(1, {on, key, 0});
        }
        tracks.push_back(track.end());
    }
    return smf::file(1, 96, tracks);
}

int recorderDevice() {
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d) {
        MIDIOUTCAPS caps{};
        midiOutGetDevCaps(d, &caps, sizeof caps);
        if (std::string(caps.szPname) == "MIDI Recorder") return static_cast<int>(d);
    }
    return -1;
}

// Dispatches the window's messages on the real clock for `ms`.
void runFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    while (std::chrono::steady_clock::now() < end) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void BM_VolumeChangeWhilePlaying(benchmark::State& state) {
    char pattern[] = "/tmp/quarn-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    benchsongs::writeProgramFolder(dir, "dense.mid", denseSong());
    workDir = dir.string();
    profilePath = (dir / "quarn.ini").string();
    platform::DeviceSettings settings;
    settings.recorderFile = (dir / "recorded.mid").string();
    settings.midiApi = "none";
    platform::ConfigureMidiDevices(settings);
    const int recorder = recorderDevice();
    if (recorder < 0) {
        state.SkipWithError("no recorder device");
        return;
    }
    WritePrivateProfileString("Config", "MidiOutPorts", std::to_string(1 << recorder).c_str(),
                              profilePath.c_str());
    WritePrivateProfileString("Options", "AutoStart", "0", profilePath.c_str());
    RecordingPresenter boxes;

    for (auto _ : state) {
        CommandLine line;
        line.songs = {(dir / "dense.mid").string()};
        if (!openMainWindow(line, SW_SHOWNORMAL)) {
            state.SkipWithError("the main window could not be made");
            return;
        }
        platform::user::UserClickListRow(trackList, 1);
        platform::user::UserClickButton(startButton);
        runFor(1000);
        // The window thread busy for a moment (a repaint, say): the engine's
        // notifications of the song's volume wait in the queue, and the
        // user's change is handled before them.
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyMs));
        platform::user::UserScroll(volumeScroll, SB_THUMBTRACK, kNewVolume + 1);
        platform::user::UserScroll(volumeScroll, SB_ENDSCROLL, 0);
        runFor(1000);
        SendMessage(mainWindow, WM_COMMAND, CMD_EXIT, 0);
        runFor(10);
        StopAndClosePorts();

        loadSongFromFile(nullptr, settings.recorderFile.c_str());
        long inWindow = 0, withNew = 0, oldAfter = 0;
        bool changed = false;
        std::uint32_t changeMs = 0;
        for (std::uint32_t i = 0; songHeader->eventList && i <= songHeader->lastEventIndex; ++i) {
            const SeqEvent& e = songHeader->eventList[i];
            if (e.status != 0xB0 || e.data1 != 7) continue;
            if (!changed && e.data2 == kNewVolume) {
                changed = true;
                changeMs = e.time; // the recording's ticks are milliseconds
                continue;
            }
            if (!changed) continue;
            if (e.data2 != kNewVolume) ++oldAfter;
            if (e.time - changeMs > kWindowMs) continue;
            ++inWindow;
            if (e.data2 == kNewVolume) ++withNew;
        }
        state.counters["messages_in_100ms"] = static_cast<double>(inWindow);
        state.counters["with_new_value"] = static_cast<double>(withNew);
        state.counters["old_value_after_change"] = static_cast<double>(oldAfter);
        state.counters["change_seen"] = changed ? 1 : 0;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_VolumeChangeWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::gdi::Install();
    registerQuarnResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
