// The song load, from a file image in memory to the finished event list
// (file buffer, header check and track table, decoding and merge, hand-over
// to playback), on the largest songs of the shared collection and on
// generated big songs: several MB with 1-2 million events, and 250 tracks.
//
//   build/bin/load_bench [benchmark options]
//   build/bin/load_bench --write-files DIR   writes the generated songs to DIR
//                                            (used by bench/compare_load.py)
//   build/bin/load_bench --floor FILE        reads FILE and decodes every
//                                            event of its tracks into a list
//                                            of 8-byte entries, one track
//                                            after the other, without merging:
//                                            the floor of any load (whole
//                                            process, timed by compare_load.py)
#include "bench/bench_songs.h"
#include "platform/user/message_box.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "tests/song/smf_builder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using benchsongs::largestSharedSongs;
using benchsongs::SilentPresenter;
using benchsongs::Song;

using smf::Bytes;
using smf::Track;

// A track of about `events` events as a sequencer writes them: chords on a
// grid of sixteenth notes (480 ticks per quarter), note-offs as note-ons of
// velocity 0 in running status, controller sweeps and pitch bends; every
// fourth track is played in (times off the grid by a few ticks). With
// `scattered` every delta is random instead, the worst case for the merge.
Track generatedTrack(int k, int events, bool scattered, std::mt19937& random) {
    auto channel = static_cast<std::uint8_t>(k % 16);
    const std::uint8_t noteOn = 0x90 | channel;
    Track t;
    t.text(0, 0x03, "Generated " + std::to_string(k));
    t.event(0, {std::uint8_t(0xC0 | channel), std::uint8_t(k % 128)});
    t.event(0, {std::uint8_t(0xB0 | channel), 7, 100});
    t.event(0, {noteOn, 60, 100});
    const bool played = k % 4 == 3;
    std::vector<std::uint8_t> sounding{60};
    std::uint32_t pending = 0; // ticks since the last event
    int written = 3;
    while (written < events) {
        std::uint32_t step = scattered ? random() % 120 : 120;
        if (played && !scattered) step = step - 3 + random() % 7;
        pending += step;
        if (!scattered && random() % 8 == 0) { // a controller sweep within the step
            for (int i = 0; i < 4; ++i, ++written)
                t.event(i ? 30 : 0, {std::uint8_t(0xB0 | channel), 11, std::uint8_t(80 + i * 10)});
            t.event(pending - 90, {std::uint8_t(0xE0 | channel), 0, std::uint8_t(random() % 128)});
            t.event(0, {noteOn, sounding.front(), 0}); // status again after the controllers
            written += 2;
            sounding.erase(sounding.begin());
            pending = 0;
        }
        for (std::uint8_t note : sounding) {
            t.event(pending, {note, 0});
            pending = 0;
            ++written;
        }
        sounding.clear();
        int chord = scattered ? 1 : 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < chord; ++i, ++written) {
            auto note = static_cast<std::uint8_t>(36 + random() % 60);
            t.event(pending, {note, std::uint8_t(60 + random() % 60)});
            sounding.push_back(note);
            pending = 0;
        }
    }
    return t.end(pending);
}

Bytes generatedSong(int tracks, int eventsPerTrack, bool scattered = false) {
    std::mt19937 random(static_cast<unsigned>(tracks * 7919 + eventsPerTrack));
    std::vector<Track> all;
    Track tempo;
    for (int i = 0; i < 200; ++i)
        tempo.tempo(i ? 1920 : 0, 400000 + 1000 * (i % 50));
    all.push_back(tempo.end());
    for (int k = 1; k < tracks; ++k)
        all.push_back(generatedTrack(k, eventsPerTrack, scattered, random));
    return smf::file(1, 480, all);
}

std::vector<Song> generatedSongs() {
    return {{"gen_2M_events_16_tracks", generatedSong(16, 2000000 / 15)},
            {"gen_1M_events_250_tracks", generatedSong(250, 1000000 / 249)},
            {"gen_1M_events_2_tracks", generatedSong(2, 1000000)},
            {"gen_2M_events_16_tracks_scattered", generatedSong(16, 2000000 / 15, true)},
            {"gen_1M_events_250_tracks_scattered", generatedSong(250, 1000000 / 249, true)}};
}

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

// A variable-length number at `at`, not beyond `end`.
std::uint32_t floorVarLen(const std::uint8_t* data, std::size_t& at, std::size_t end) {
    std::uint32_t value = 0;
    while (at < end) {
        const std::uint8_t b = data[at++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return value;
}

// The plain read and decode: the file into a fresh buffer, then each track's
// events in file order into a fresh list (time, status, data1, data2, track).
int floorLoad(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return 1;
    std::fseek(file, 0, SEEK_END);
    const auto size = static_cast<std::size_t>(std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    auto* data = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    const std::size_t read = std::fread(data, 1, size, file);
    std::fclose(file);
    auto* list = static_cast<std::uint64_t*>(std::malloc((size / 3 + 1) * sizeof(std::uint64_t)));
    std::size_t stored = 0;
    std::size_t at = 14;
    for (std::uint64_t track = 0; at + 8 <= read; ++track) {
        const std::uint32_t length = std::uint32_t{data[at + 4]} << 24 | data[at + 5] << 16 |
                                     data[at + 6] << 8 | data[at + 7];
        at += 8;
        const std::size_t end = std::min<std::size_t>(read, at + length);
        std::uint32_t time = 0;
        std::uint8_t status = 0;
        while (at < end) {
            time += floorVarLen(data, at, end);
            if (at >= end) break;
            std::uint8_t b = data[at];
            if (b == 0xFF && at + 1 < end) {
                at += 2;
                at += floorVarLen(data, at, end);
                continue;
            }
            if (b == 0xF0 || b == 0xF7) {
                ++at;
                at += floorVarLen(data, at, end);
                continue;
            }
            if (b & 0x80) {
                status = b;
                ++at;
            }
            const int count = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (at + static_cast<std::size_t>(count) > end) break;
            const std::uint64_t d1 = data[at];
            const std::uint64_t d2 = count == 2 ? data[at + 1] : 0;
            at += static_cast<std::size_t>(count);
            if (stored <= size / 3)
                list[stored++] =
                    time | std::uint64_t{status} << 32 | d1 << 40 | d2 << 48 | (track & 0xFF) << 56;
        }
        at = end;
    }
    std::printf("floor events=%zu\n", stored);
    std::free(list);
    std::free(data);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-files") == 0) return writeFiles(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return floorLoad(argv[2]);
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
