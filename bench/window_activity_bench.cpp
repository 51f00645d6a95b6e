// The activity display under load: a thread posts NOTIFY_EVENT_SENT to the
// main window at 2000 messages per second on the real clock, as the engine
// does while a dense song plays, and the window thread handles them with
// ShowActivity and shows them through the Qt presenter (off screen unless
// QT_QPA_PLATFORM or DISPLAY names a display). Reported: the window thread's
// CPU time as a share of one core (drawing, presenting and Qt's painting
// included), the messages handled and lost (queue full), and the frames Qt
// painted of the window per message (at most one: no frame is drawn twice for one message).
#include "app/win_main.h"
#include "bench/bench_songs.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/qt/presenter.h"
#include "platform/user/message_box.h"
#include "tests/support/presenters.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

void registerQuarnResources();

namespace {

namespace fs = std::filesystem;

constexpr UINT kQuitWhenDone = WM_USER + 1;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the frames Qt paints of the main window's client area.
class FrameCounter : public QObject {
  public:
    long frames = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++frames;
        return QObject::eventFilter(watched, event);
    }
};

HWND openWindow(const fs::path& dir) {
    benchsongs::writeProgramFolder(dir);
    workDir = dir.string();
    profilePath = (dir / "quarn.ini").string();
    WritePrivateProfileString("Config", "MidiOutPorts", "1", profilePath.c_str());
    WritePrivateProfileString("Options", "AutoStart", "0", profilePath.c_str());
    WritePrivateProfileString("MainWindow", "h", "700", profilePath.c_str());
    platform::UseTestMidiDevices({{"dev0"}});
    return openMainWindow(CommandLine{}, SW_SHOWNORMAL);
}

void BM_ShowActivityAt2000PerSecond(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int seconds = 3;
    char pattern[] = "/tmp/quarn-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    RecordingPresenter boxes;
    HWND hwnd = openWindow(dir);
    if (!hwnd) {
        state.SkipWithError("the main window could not be made");
        return;
    }
    platform::qt::Flush();
    FrameCounter counter;
    if (QWidget* client = platform::qt::WidgetOf(hwnd)) client->installEventFilter(&counter);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    const int rows = std::max(2, static_cast<int>(trackRows));

    for (auto _ : state) {
        std::atomic<long> lost{0};
        const long total = static_cast<long>(rate) * seconds;
        counter.frames = 0;
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::thread engine([&] {
            auto next = std::chrono::steady_clock::now();
            const auto step = std::chrono::nanoseconds(1000000000LL / rate);
            for (long i = 0; i < total; ++i) {
                next += step;
                std::this_thread::sleep_until(next);
                const DWORD row = static_cast<DWORD>(1 + i % (rows - 1));
                const DWORD kind = (i / (rows - 1)) % 2 ? 0x80 : 0x90;
                const DWORD value = kind << 24 | static_cast<DWORD>(60 + i % 12) << 16 | row << 8 |
                                    static_cast<DWORD>(i % 128);
                if (!PostMessage(hwnd, WM_COMMAND, NOTIFY_EVENT_SENT, static_cast<LPARAM>(value)))
                    ++lost;
            }
            while (!PostMessage(hwnd, kQuitWhenDone, 0, 0))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        long handled = 0;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            if (msg.message == kQuitWhenDone) break;
            if (msg.message == WM_COMMAND && msg.wParam == NOTIFY_EVENT_SENT) ++handled;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        engine.join();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = threadCpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["window_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["handled"] = static_cast<double>(handled);
        state.counters["lost"] = static_cast<double>(lost.load());
        const double messages = handled ? static_cast<double>(handled) : 1.0;
        state.counters["frames"] = static_cast<double>(counter.frames);
        state.counters["frames_per_message"] = static_cast<double>(counter.frames) / messages;
    }
    SendMessage(hwnd, WM_COMMAND, CMD_EXIT, 0);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_ShowActivityAt2000PerSecond)
    ->Arg(2000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!platform::qt::Install(argc, argv)) {
        std::fprintf(stderr, "window_activity_bench: no display for the presenter\n");
        return 1;
    }
    registerQuarnResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
