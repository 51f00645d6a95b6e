// The chase after a seek: the time from the seek to the resume that the
// chase adds, on the largest songs of the shared collection and on a
// generated dense song, sought to its last entry (the whole list scanned),
// sent to a null device.
//
//   build/bin/chase_bench [benchmark options]
#include "bench/bench_songs.h"
#include "platform/mmsystem/mmsystem.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "tests/song/smf_builder.h"
#include "transport/chase.h"
#include "transport/ports.h"
#include "window_state/controls.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using benchsongs::SilentPresenter;
using benchsongs::Song;

std::vector<Song> songs() {
    std::vector<Song> out = benchsongs::largestSharedSongs(2);
    // 16 tracks of controllers, programs and bends between notes: 1.6 M events.
    std::vector<smf::Track> tracks;
    for (std::uint8_t k = 0; k < 16; ++k) {
        smf::Track t;
        for (int i = 0; i < 25000; ++i) {
            const auto v = static_cast<std::uint8_t>(i % 128);
            t.event(10, {std::uint8_t(0x90 | k), 60, 100})
                .event(10, {std::uint8_t(0xB0 | k), 7, v})
                .event(0, {std::uint8_t(0xE0 | k), 0, v})
                .event(0, {std::uint8_t(0xC0 | k), v});
        }
        tracks.push_back(t.end());
    }
    out.push_back({"gen_1.6M_events_16_tracks", smf::file(1, 480, tracks)});
    return out;
}

void chase(benchmark::State& state, const Song& song) {
    SilentPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    loadSongFromImage(nullptr, song.bytes.data(), song.bytes.size(), song.name.c_str());
    if (!songHeader->eventList) {
        state.SkipWithError("song did not load");
        return;
    }
    AssignPortsToTracks();
    for (auto _ : state)
        ChaseControllers(*songHeader, songHeader->lastEventIndex);
    state.counters["events"] = songHeader->lastEventIndex + 1;
}

} // namespace

int main(int argc, char** argv) {
    platform::UseTestMidiDevices({{"null output"}});
    profilePath.clear();
    portSelection = 1;
    OpenPorts();
    static std::vector<Song> all = songs();
    for (const Song& song : all)
        benchmark::RegisterBenchmark(("chase/" + song.name).c_str(), chase, song)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ClosePorts();
    return 0;
}
