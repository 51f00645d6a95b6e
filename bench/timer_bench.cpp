// Real-time accuracy of the multimedia timer: runs a periodic timer (1 ms by
// default) for a while, takes each call's lateness against its exact deadline
// and the process's CPU time, and prints the figures. Then the speed of the
// virtual clock: a 1 ms timer posting to a message-only window, driven by a
// plain message loop, as playback on the virtual clock does.
//
//   timer_bench [--seconds S] [--period MS]
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/user.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// The seconds are widened to 64 bits before the multiplication, as the result soon passes 32 bits:
// 5 s and 20 ns give 5000000020.
std::uint64_t Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

// Filled by the callback only: no allocation on the timer thread.
struct Samples {
    std::vector<std::uint64_t> lateNs;
    // Number of filled entries at the front of lateNs; the callback raises it only after writing
    // the entry.
    std::atomic<std::size_t> count{0};
    std::atomic<std::size_t> laterMs{0}; // calls where timeGetTime() passed the deadline's ms
};

void onTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // The clock is read before anything else, so the callback's own work does not add to the
    // lateness.
    std::uint64_t now = Now(CLOCK_MONOTONIC);
    auto& s = *reinterpret_cast<Samples*>(user);
    std::uint64_t deadline = platform::TimerCallDeadlineNs();
    // The deadline is cut to whole milliseconds, then to a DWORD so that it wraps as timeGetTime()
    // does: 5000999999 ns compares as 5000. This count goes on even when lateNs is full.
    if (timeGetTime() != static_cast<DWORD>(deadline / 1000000)) s.laterMs.fetch_add(1);
    std::size_t i = s.count.load(std::memory_order_relaxed);
    // Calls beyond the prepared size leave no sample, since growing the vector here would
    // allocate.
    if (i < s.lateNs.size()) {
        s.lateNs[i] = now - deadline;
        // The release store pairs with the acquire load in main, which therefore sees every sample
        // below the count it reads.
        s.count.store(i + 1, std::memory_order_release);
    }
}

double ms(std::uint64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

constexpr DWORD kVirtualMs = 180000; // three minutes of song

struct VirtualRun {
    HWND window;
    UINT id;
};

void onVirtualTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto& run = *reinterpret_cast<VirtualRun*>(user);
    // Only calls on a multiple of 20 ms post, so the loop has messages to dispatch without one for
    // each call.
    if (timeGetTime() % 20 == 0) PostMessage(run.window, WM_USER, 0, 0);
    // Stops the timer at the end of the virtual span; the quit message then makes GetMessage
    // return 0 and ends the loop in measureVirtualClock.
    if (timeGetTime() >= kVirtualMs) {
        timeKillEvent(run.id);
        PostQuitMessage(0);
    }
}

LRESULT ignoreProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void measureVirtualClock() {
    if (!platform::UseVirtualClock(0)) return;
    WNDCLASS wc{0, ignoreProc, "TimerBench"};
    RegisterClass(&wc);
    // The callback gets this object's address, so it must outlive the timer. The id starts at 0
    // and is filled in by timeSetEvent below.
    VirtualRun run{CreateWindow("TimerBench", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr), 0};
    std::uint64_t wall0 = Now(CLOCK_MONOTONIC);
    run.id = timeSetEvent(1, 1, onVirtualTimer, reinterpret_cast<DWORD_PTR>(&run), TIME_PERIODIC);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    std::uint64_t wall = Now(CLOCK_MONOTONIC) - wall0;
    DestroyWindow(run.window);
    // At a 1 ms period kVirtualMs is also the number of calls: 18 ms of wall time would print as
    // 100 ns per call.
    std::printf("virtual clock: %.0f s of 1 ms timer calls through a message loop in %.1f ms "
                "(%.0f ns per call)\n",
                kVirtualMs / 1e3, ms(wall), static_cast<double>(wall) / kVirtualMs);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    UINT period = 1;
    // Arguments are read as name and value pairs; an unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--period") == 0)
            period = static_cast<UINT>(std::atoi(argv[i + 1]));
    }
    if (seconds <= 0 || period == 0) {
        std::fprintf(stderr, "usage: timer_bench [--seconds S] [--period MS]\n");
        return 2;
    }

    Samples samples;
    // The default 10 s at 1 ms expects 10000 calls. The 1000 spare entries take calls that come
    // while the sleep overruns.
    auto expected = static_cast<std::size_t>(seconds * 1000 / period);
    samples.lateNs.assign(expected + 1000, 0);

    timeBeginPeriod(1);
    // Process time covers the timer's thread as well as this one, which only sleeps during the
    // run.
    std::uint64_t cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    std::uint64_t wall0 = Now(CLOCK_MONOTONIC);
    UINT id =
        timeSetEvent(period, 1, onTimer, reinterpret_cast<DWORD_PTR>(&samples), TIME_PERIODIC);
    if (id == 0) {
        std::fprintf(stderr, "timer_bench: timeSetEvent failed\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    timeKillEvent(id);
    std::uint64_t wall = Now(CLOCK_MONOTONIC) - wall0;
    std::uint64_t cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    timeEndPeriod(1);

    std::size_t n = samples.count.load(std::memory_order_acquire);
    if (n == 0) {
        std::fprintf(stderr, "timer_bench: no call\n");
        return 1;
    }
    // Copies only the filled entries; the unused zeros would pull the percentiles down.
    std::vector<std::uint64_t> late(samples.lateNs.begin(),
                                    samples.lateNs.begin() + static_cast<std::ptrdiff_t>(n));
    std::sort(late.begin(), late.end());
    auto at = [&](double q) {
        // With 10000 samples, q = 0.99 reads index 9900 of the sorted values. The cap keeps the
        // index inside the vector even for q = 1.
        return late[std::min(n - 1, static_cast<std::size_t>(q * static_cast<double>(n)))];
    };
    std::printf("timer: period %u ms, %.1f s, %zu calls (%zu expected), %s\n", period,
                ms(wall) / 1e3, n, expected,
                platform::TimerServiceRealtime() ? "SCHED_FIFO"
                                                 : "normal priority, timer slack 1 ns");
    std::printf("lateness against the exact deadline: p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, "
                "max %.3f ms\n",
                ms(at(0.50)), ms(at(0.99)), ms(at(0.999)), ms(late.back()));
    std::printf("calls whose timeGetTime() passed the deadline's millisecond: %zu\n",
                samples.laterMs.load());
    std::printf("CPU: %.3f %% of one core (%.2f ms per second)\n",
                100.0 * static_cast<double>(cpu) / static_cast<double>(wall),
                ms(cpu) / (ms(wall) / 1e3));
    // Runs last, when the real-time figures are already printed, because it switches the process
    // to the virtual clock.
    measureVirtualClock();
    return 0;
}
