// The song load, from a file image in memory to the finished event list
// (file buffer, header check and track table, decoding and merge, hand-over
// to playback), on the largest songs of the shared collection and on
// generated big songs: several MB with 1-2 million events, and 250 tracks.
//
//   build/bin/load_bench [benchmark options]
//   build/bin/load_bench --write-files DIR   writes the generated songs to DIR
//                                            (used by bench/compare_load.py)
#include "platform/user/msgbox.h"
#include "song/songfile.h"
#include "song/songheader.h"
#include "tests/song/smf_builder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using smf::Bytes;
using smf::Track;

// A track of `events` notes in running status (3 bytes each) with a few
// controllers and bends, times drawn so that tracks rarely share a tick.
Track generatedTrack(int k, int events, std::mt19937& random) {
    auto channel = static_cast<std::uint8_t>(k % 16);
    Track t;
    t.text(0, 0x03, "Generated " + std::to_string(k));
    t.event(0, {std::uint8_t(0xC0 | channel), std::uint8_t(k % 128)});
    t.event(0, {std::uint8_t(0xB0 | channel), 7, 100});
    t.event(0, {std::uint8_t(0x90 | channel), 60, 100});
    for (int i = 1; i < events; ++i) {
        auto delta = static_cast<std::uint32_t>(random() % 120);
        if (i % 500 == 0) {
            t.event(delta, {std::uint8_t(0xE0 | channel), 0, std::uint8_t(random() % 128)});
            t.event(0, {std::uint8_t(0x90 | channel), 60, 0});
            continue;
        }
        t.event(delta, {std::uint8_t(36 + random() % 60), std::uint8_t(i % 2 ? 0 : 90)});
    }
    return t.end();
}

Bytes generatedSong(int tracks, int eventsPerTrack) {
    std::mt19937 random(static_cast<unsigned>(tracks * 7919 + eventsPerTrack));
    std::vector<Track> all;
    Track tempo;
    for (int i = 0; i < 200; ++i)
        tempo.tempo(i ? 960 : 0, 400000 + 1000 * (i % 50));
    all.push_back(tempo.end());
    for (int k = 1; k < tracks; ++k)
        all.push_back(generatedTrack(k, eventsPerTrack, random));
    return smf::file(1, 480, all);
}

struct Song {
    std::string name;
    Bytes bytes;
};

std::vector<Song> generatedSongs() {
    return {{"gen_2M_events_16_tracks", generatedSong(16, 2000000 / 15)},
            {"gen_1M_events_250_tracks", generatedSong(250, 1000000 / 249)},
            {"gen_1M_events_format1_2_tracks", generatedSong(2, 1000000)},
            {"x_4", generatedSong(4, 2000000/3)},
            {"x_8", generatedSong(8, 2000000/7)},
            {"x_32", generatedSong(32, 2000000/31)},
            {"x_64", generatedSong(64, 2000000/63)}};
}

std::vector<Song> largestSharedSongs(std::size_t count) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(QUARN_SHARED_MIDI))
        if (entry.path().extension() == ".mid") files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::filesystem::file_size(a) > std::filesystem::file_size(b);
    });
    files.resize(std::min(files.size(), count));
    std::vector<Song> songs;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        songs.push_back({path.filename().string(), Bytes(std::istreambuf_iterator<char>(in), {})});
    }
    return songs;
}

class SilentPresenter : public MessageBoxPresenter {
  public:
    int show(const MessageBoxRecord& box) override { return DefaultAnswer(box.flags); }
};

void loadSong(benchmark::State& state, const Song& song) {
    SilentPresenter presenter;
    MessageBoxPresenter* previous = SetMessageBoxPresenter(&presenter);
    std::uint32_t entries = 0;
    for (auto _ : state) {
        loadSongFromImage(nullptr, song.bytes.data(), song.bytes.size(), song.name.c_str());
        entries = songHeader->eventList ? songHeader->lastEventIndex + 1 : 0;
        benchmark::DoNotOptimize(songHeader->eventList);
    }
    SetMessageBoxPresenter(previous);
    if (entries == 0) state.SkipWithError("no event list");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
    state.counters["MB"] = static_cast<double>(song.bytes.size()) / 1e6;
    state.counters["events"] = entries;
}

int writeFiles(const std::string& dir) {
    std::filesystem::create_directories(dir);
    for (const Song& song : generatedSongs()) {
        std::string path = dir + "/" + song.name + ".mid";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(song.bytes.data()),
                   static_cast<std::streamsize>(song.bytes.size()));
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-files") == 0) return writeFiles(argv[2]);
    static std::vector<Song> songs = largestSharedSongs(5);
    for (Song& song : generatedSongs())
        songs.push_back(std::move(song));
    for (const Song& song : songs)
        benchmark::RegisterBenchmark(("load/" + song.name).c_str(), loadSong, song)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
