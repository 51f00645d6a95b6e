// Real-time playback accuracy and cost: plays a song on the real clock to a
// null MIDI device and measures every sent message's time against its exact
// due time (startTime + time x usPerTick, in microseconds), and the CPU time
// the process uses per second of playback.
//
//   playback_accuracy_bench [SONG] [--seconds N] [--period MS]
#include "transport/program_state.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "platform/user/user.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "transport/ports.h"
#include "transport/transport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace {

constexpr std::size_t MAX_SAMPLES = 1u << 20;
std::vector<std::int64_t> errorsUs(MAX_SAMPLES);
// Whether the message's event shares its tick with a tempo event before it:
// such events wait for the first call of the re-created timer.
std::vector<char> atTempoTick(MAX_SAMPLES);
std::atomic<std::size_t> sampleCount{0};

bool followsTempoEventAtSameTick(const SongHeader& s, std::uint32_t index) {
    const std::uint32_t time = s.eventList[index].time;
    while (index > 0 && s.eventList[index - 1].time == time) {
        --index;
        if (s.eventList[index].status == 0xFF && s.eventList[index].track == 0) return true;
    }
    return false;
}

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

// Runs on the timer thread for each send: the event being sent stands at
// eventIndex, and its due time follows from the play state right now.
void observe(void*, UINT, DWORD message) {
    if ((message & 0xFF) >= 0xF0 || !songHeader || !loadShared(songHeader->timerId)) return;
    const SongHeader& s = *songHeader;
    const std::uint32_t index = loadShared(s.eventIndex);
    if (index > s.lastEventIndex) return;
    const std::int64_t nowUs = monotonicUs();
    // timeGetTime is the low 32 bits of the monotonic milliseconds.
    const std::int64_t epochMs = (nowUs / 1000) - static_cast<std::uint32_t>(nowUs / 1000);
    const std::int64_t dueUs = (epochMs + loadShared(s.startTime)) * 1000 +
                               std::int64_t{s.eventList[index].time} * loadShared(s.usPerTick);
    std::size_t n = sampleCount.fetch_add(1);
    if (n < MAX_SAMPLES) {
        errorsUs[n] = nowUs - dueUs;
        atTempoTick[n] = followsTempoEventAtSameTick(s, index);
    }
}

DWORD stopAtMs = 0;

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg == WM_COMMAND && LOWORD(wParam) == CMD_STOP) ||
        (msg == WM_TIMER && timeGetTime() >= stopAtMs)) {
        StopPlayback();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
           ru.ru_stime.tv_usec / 1e6;
}

double percentile(std::vector<std::int64_t>& v, double p) {
    if (v.empty()) return 0;
    std::size_t k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return static_cast<double>(v[k]) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    std::string song = QUARN_SHARED_MIDI "/mma_ex_misc_cascade.mid";
    int seconds = 20;
    int period = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--period") && i + 1 < argc)
            period = std::atoi(argv[++i]);
        else
            song = argv[i];
    }

    ConsolePresenter presenter;
    SetMessageBoxPresenter(&presenter);
    platform::UseTestMidiDevices({{"null output"}});
    platform::SetMidiSendObserver(observe, nullptr);
    profilePath.clear();
    portSelection = 1;
    OpenPorts();
    timerPeriodSetting = static_cast<WORD>(period);
    timerResolutionSetting = 1;

    WNDCLASS wc{0, windowProc, "AccuracyBench"};
    RegisterClass(&wc);
    HWND window = CreateWindow("AccuracyBench", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    mainWindow = window;
    loadSongFromFile(window, song.c_str());
    if (!songHeader || !songHeader->eventList) {
        std::fprintf(stderr, "cannot load %s\n", song.c_str());
        return 1;
    }

    SetTimer(window, 1, 100, nullptr);
    const double cpuStart = cpuSeconds();
    const std::int64_t wallStart = monotonicUs();
    stopAtMs = timeGetTime() + static_cast<DWORD>(seconds) * 1000;
    StartPlayback();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    const double wall = static_cast<double>(monotonicUs() - wallStart) / 1e6;
    const double cpu = cpuSeconds() - cpuStart;
    ClosePorts();

    const std::size_t n = std::min(sampleCount.load(), MAX_SAMPLES);
    std::vector<std::int64_t> errors(errorsUs.begin(),
                                     errorsUs.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<std::int64_t> absolute(n);
    std::vector<std::int64_t> absoluteOffTempoTicks;
    for (std::size_t i = 0; i < n; ++i) {
        absolute[i] = errors[i] < 0 ? -errors[i] : errors[i];
        if (!atTempoTick[i]) absoluteOffTempoTicks.push_back(absolute[i]);
    }
    std::int64_t early = std::count_if(errors.begin(), errors.end(), [](auto e) { return e < 0; });
    std::printf("song: %s\nperiod: %d ms, played %.1f s, %zu messages\n", song.c_str(), period,
                wall, errors.size());
    std::printf("send error |sent - due| ms: p50 %.3f  p99 %.3f  max %.3f  (early: %lld)\n",
                percentile(absolute, 0.50), percentile(absolute, 0.99), percentile(absolute, 1.0),
                static_cast<long long>(early));
    std::printf("  without the %zu at a tempo event's tick: p50 %.3f  p99 %.3f  max %.3f\n",
                n - absoluteOffTempoTicks.size(), percentile(absoluteOffTempoTicks, 0.50),
                percentile(absoluteOffTempoTicks, 0.99), percentile(absoluteOffTempoTicks, 1.0));
    std::printf("signed error ms: p1 %.3f  p50 %.3f  p99 %.3f\n", percentile(errors, 0.01),
                percentile(errors, 0.50), percentile(errors, 0.99));
    std::printf("cpu: %.2f %% of one core (%.3f s cpu over %.1f s)\n", 100.0 * cpu / wall, cpu,
                wall);
    return 0;
}
