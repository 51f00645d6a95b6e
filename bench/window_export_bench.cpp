// Render speed of File > Export Audio against quarn-play --render on the
// same song, in one run: the export must render as fast (within 1.05x).
// Both write WAV with the default sound settings and TimGM6mb (or
// $SOUNDFONT); each iteration renders the whole song.
//
//   build/bin/window_export_bench [--benchmark_repetitions=5]
#include "app/audio_export.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string binDir() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return std::filesystem::path(std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0))
        .parent_path();
}

std::string soundFont() {
    const char* chosen = std::getenv("SOUNDFONT");
    return chosen ? chosen : "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

// The demo, or a long song of the shared set when it is there.
std::string song() {
    const std::string big = std::string(QUARN_SHARED_MIDI) + "/gen_mma_bigsong_f1.mid";
    return std::filesystem::exists(big) ? big : binDir() + "/demo.mid";
}

const std::string kOut = std::filesystem::temp_directory_path() / "quarn-export-bench.wav";

void quarnPlayRender(benchmark::State& state) {
    const std::string command = binDir() + "/quarn-play --midi-api none --quiet --soundfont '" +
                                soundFont() + "' --render '" + kOut + "' '" + song() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("quarn-play --render failed");
    std::filesystem::remove(kOut);
}

void windowExport(benchmark::State& state) {
    platform::DeviceSettings sound;
    sound.soundFont = soundFont();
    for (auto _ : state) {
        AudioExport e;
        if (!e.start({{song(), kOut, {}}}, sound)) state.SkipWithError(e.failure().c_str());
        while (e.poll())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!e.failure().empty()) state.SkipWithError(e.failure().c_str());
    }
    std::filesystem::remove(kOut);
}

BENCHMARK(quarnPlayRender)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(windowExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
