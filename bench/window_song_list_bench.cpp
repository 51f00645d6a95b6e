// Opening a song-list file of 32000 bytes (400 entries) into a play list
// that already holds 400 other entries: every line is looked up in the list
// and appended. The list is a real list box of a shown window (the Qt
// presenter off screen unless QT_QPA_PLATFORM or DISPLAY names a display),
// so the presenter's part of each insertion is counted. The goal is 20 ms.
#include "platform/qt/presenter.h"
#include "platform/user/message_box.h"
#include "songlist/intake.h"
#include "songlist/list_file.h"
#include "songlist/song_list.h"
#include "tests/support/presenters.h"
#include "window_state/controls.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 400;

// An entry of 78 characters (80 with CR LF): 400 of them fill the file.
std::string entry(const char* folder, int i) {
    char name[96];
    std::snprintf(name, sizeof name, "/home/user/music/%s/collection/artist %03d/track %03d.mid",
                  folder, i / 10, i);
    std::string text = name;
    text.resize(78, 'x');
    return text;
}

void fillList(HWND list) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < kEntries; ++i) {
        const std::string text = entry("listed", i);
        SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void BM_OpenSongListIntoAFullList(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "window_song_list_bench";
    static char* argv[] = {name, nullptr};
    const bool shown = platform::qt::Install(argc, argv);

    const fs::path dir = fs::temp_directory_path() / "quarn-song-list-bench";
    fs::create_directories(dir);
    const fs::path file = dir / "big.sls";
    std::string text;
    for (int i = 0; i < kEntries; ++i)
        text += entry("new", i) + "\r\n";
    std::ofstream(file, std::ios::binary) << text;

    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "SongListBench";
    RegisterClass(&wc);
    HWND window = CreateWindow("SongListBench", "Songs bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                               0, 600, 400, nullptr, 0, nullptr);
    songList = CreateWindow("listbox", "Songs", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_HASSTRINGS,
                            10, 10, 580, 300, window, 206, nullptr);
    RecordingPresenter boxes;

    for (auto _ : state) {
        state.PauseTiming();
        fillList(songList);
        if (shown) platform::qt::Flush();
        state.ResumeTiming();
        SongIntake intake;
        benchmark::DoNotOptimize(LoadSongList(file.string().c_str(), intake));
        if (shown) platform::qt::Flush();
    }
    state.counters["entries after"] = static_cast<double>(SendMessage(songList, LB_GETCOUNT, 0, 0));
    state.counters["file bytes"] = static_cast<double>(text.size());
    state.counters["messages"] = static_cast<double>(boxes.boxes().size());
    DestroyWindow(window);
    songList = nullptr;
    fs::remove_all(dir);
}
BENCHMARK(BM_OpenSongListIntoAFullList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
