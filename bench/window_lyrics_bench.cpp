// How late the lyrics window lights a syllable: a dense soft-karaoke song
// (eight syllables a beat at 120 BPM, 62.5 ms apart, over an accompaniment
// of 32 notes a beat on four channels) plays on the real clock through the
// program's main window to a test device, with the lyrics window open and
// shown through the Qt presenter (off screen unless DISPLAY names one).
// Each frame Qt paints of the lyrics window is read for the syllables it
// shows as sung; a syllable's latency is the time of the first frame that
// shows it lit, less the time its note was due (the engine's tick 0 plus
// its tick at the song's tempo). Reported: the median, the 95th percentile
// and the largest latency in ms, and the syllables measured. Goal: the 95th
// percentile at most 40 ms.
#include "app/lyrics_window.h"
#include "app/win_main.h"
#include "bench/bench_songs.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/qt/presenter.h"
#include "platform/user/message_box.h"
#include "shared/tick_time.h"
#include "song/lyrics.h"
#include "song/song_header.h"
#include "tests/song/smf_builder.h"
#include "tests/support/presenters.h"
#include "transport/transport.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

void registerQuarnResources();

namespace {

namespace fs = std::filesystem;

constexpr UINT kQuitWhenDone = WM_USER + 1;
constexpr int kBeats = 24;
constexpr int kSyllablesPerBeat = 8;
constexpr int kNotesPerBeat = 32;
constexpr std::uint16_t kDivision = 96;

smf::Bytes denseSong() {
    smf::Track conductor;
    conductor.tempo(0, 500000).end();
    smf::Track header;
    header.text(0, 0x01, "@KMIDI KARAOKE FILE").end();
    smf::Track words;
    words.text(0, 0x01, "@TDense").text(0, 0x01, "@LENGL");
    const int step = kDivision / kSyllablesPerBeat;
    for (int i = 0; i < kBeats * kSyllablesPerBeat; ++i) {
        const std::string syllable = (i % 8 == 0 ? "/la" : "la") + std::string(i % 2 ? " " : "");
        words.text(i == 0 ? step : 0, 0x01, syllable)
            .event(0, {0x90, static_cast<std::uint8_t>(60 + i % 12), 90})
            .event(step, {0x80, static_cast<std::uint8_t>(60 + i % 12), 0});
    }
    words.end();
    std::vector<smf::Track> tracks{conductor, header, words};
    for (int c = 0; c < 4; ++c) {
        smf::Track band;
        const int noteStep = kDivision / kNotesPerBeat;
        for (int i = 0; i < kBeats * kNotesPerBeat; ++i)
            band.event(0, {static_cast<std::uint8_t>(0x91 + c),
                           static_cast<std::uint8_t>(40 + i % 24), 70})
                .event(noteStep, {static_cast<std::uint8_t>(0x81 + c),
                                  static_cast<std::uint8_t>(40 + i % 24), 0});
        band.end();
        tracks.push_back(band);
    }
    return smf::file(1, kDivision, tracks);
}

// Notes the time of every frame Qt paints of the lyrics window and the
// syllables it showed as sung then.
class FrameWatch : public QObject {
  public:
    std::vector<std::pair<DWORD, std::size_t>> frames;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) frames.emplace_back(timeGetTime(), lyricsShown().sung);
        return QObject::eventFilter(watched, event);
    }
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

void BM_LyricHighlightLatency(benchmark::State& state) {
    char pattern[] = "/tmp/quarn-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    benchsongs::writeProgramFolder(dir, "dense.kar", denseSong());
    workDir = dir.string();
    profilePath = (dir / "quarn.ini").string();
    WritePrivateProfileString("Config", "MidiOutPorts", "1", profilePath.c_str());
    WritePrivateProfileString("Options", "AutoStart", "0", profilePath.c_str());
    platform::UseTestMidiDevices({{"dev0"}});
    RecordingPresenter boxes;
    CommandLine line;
    line.songs = {(dir / "dense.kar").string()};
    HWND hwnd = openMainWindow(line, SW_SHOWNORMAL);
    if (!hwnd) {
        state.SkipWithError("the main window could not be made");
        return;
    }
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) // the song's load
        DispatchMessage(&msg);
    if (!songHeader || !songHeader->eventList) {
        state.SkipWithError("the song did not load");
        return;
    }
    SendMessage(hwnd, WM_COMMAND, CMD_LYRICS, 0);
    platform::qt::Flush();
    FrameWatch watch;
    QWidget* client = platform::qt::WidgetOf(lyricsWindowHandle());
    if (!client) {
        state.SkipWithError("the lyrics window is not shown");
        return;
    }
    client->installEventFilter(&watch);
    const lyrics::Lyrics& words = lyrics::songLyrics();
    const DWORD songMs =
        msAtTick(songHeader->songLength, tickMicroseconds(500000, songHeader->division));

    for (auto _ : state) {
        watch.frames.clear();
        StartPlayback();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(songMs + 500));
            while (!PostMessage(hwnd, kQuitWhenDone, 0, 0))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        DWORD origin = 0;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            if (msg.message == kQuitWhenDone) break;
            if (!origin) origin = loadShared(songHeader->startTime);
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        stopper.join();
        StopPlayback();

        // The first frame that shows each syllable lit.
        const std::uint32_t tickUs = tickMicroseconds(500000, songHeader->division);
        std::vector<double> late;
        std::size_t shown = 0;
        for (const auto& [at, sung] : watch.frames) {
            for (; shown < sung && shown < words.syllables.size(); ++shown) {
                const DWORD due = origin + msAtTick(words.syllables[shown].tick, tickUs);
                late.push_back(static_cast<double>(static_cast<std::int32_t>(at - due)));
            }
        }
        state.counters["syllables"] = static_cast<double>(late.size());
        state.counters["p50_ms"] = percentile(late, 0.50);
        state.counters["p95_ms"] = percentile(late, 0.95);
        state.counters["max_ms"] = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
        state.counters["frames"] = static_cast<double>(watch.frames.size());
    }
    client->removeEventFilter(&watch);
    SendMessage(hwnd, WM_COMMAND, CMD_EXIT, 0);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_LyricHighlightLatency)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!platform::qt::Install(argc, argv)) {
        std::fprintf(stderr, "window_lyrics_bench: no display for the presenter\n");
        return 1;
    }
    registerQuarnResources();
    connectLayers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
