// Real-time playback accuracy and cost: plays a song on the real clock to a
// null MIDI device and measures what a listener hears:
//  - the error of each sent channel message against its exact due time: the
//    start of the millisecond that the timer's first call takes as tick 0
//    plus the event's time in microseconds at the engine's tick factors,
//    fractions of a millisecond included (an event due within a millisecond
//    goes out at its start, so errors lie between -1 ms and the lateness);
//  - the error of the interval between consecutive messages against the
//    interval of their exact due times;
//  - MIDI clock bytes that went out twice in one millisecond (two calls that
//    read the same millisecond), and the interval between clock bytes: its
//    mean and its error against the exact 60000000 / (24 x BPM) us when
//    --tempo BPM holds the tempo;
//  - the CPU time the process uses per second of playback, and the timer
//    calls made.
// It fails (a message, status 1) when nothing was sent or fewer messages
// were measured than the song holds up to the time played.
//
//   playback_accuracy_bench [SONG] [--seconds N] [--period MS] [--tempo BPM] [--no-clock]
//                           [--dense] [--every-call]
// --dense plays a generated song of a note every millisecond; --every-call
// has the timer service make every call (no skipping of idle calls).
#include "engine/seqtick.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "platform/user/user.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "tests/song/smf_builder.h"
#include "transport/ports.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kMaxSamples = 1u << 20;

struct Sample {
    std::int64_t ns;     // monotonic instant of the send
    std::uint32_t index; // the event sent
};
std::vector<Sample> samples(kMaxSamples);
std::atomic<std::size_t> sampleCount{0};
std::atomic<std::int64_t> firstCallNs{0};
DWORD lastClockMs = 0;
std::atomic<long> clockBytes{0};
std::atomic<long> clockTwice{0};
std::vector<std::int64_t> clockNs(kMaxSamples);

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Exact due time of every entry in microseconds from tick 0, following the
// tick factors that setTmp computes for the song's tempo events.
std::vector<double> exactDueUs(const SongHeader& s) {
    std::vector<double> due(s.lastEventIndex + 1);
    double originUs = 0;
    std::uint32_t originTick = 0;
    std::uint32_t factor = s.usPerTick;
    const bool obeyTempo = s.tempoEventCount > 0;
    for (std::uint32_t i = 0; i <= s.lastEventIndex; ++i) {
        const SeqEvent& e = s.eventList[i];
        due[i] = originUs + double(e.time - originTick) * factor;
        int bpm = static_cast<std::int16_t>(e.data2 << 8 | e.data1);
        if (e.status == 0xFF && e.track == 0 && obeyTempo && bpm > 0) {
            std::uint32_t next = 60000000u / static_cast<std::uint32_t>(bpm) / s.division;
            originUs = due[i];
            originTick = e.time;
            factor = next ? next : 1;
        }
    }
    return due;
}

// Runs on the timer thread for each send: the event being sent stands at
// eventIndex.
void observe(void*, UINT, DWORD message) {
    if (!songHeader || !loadShared(songHeader->timerId)) return;
    if ((message & 0xFF) == 0xF8) {
        DWORD ms = timeGetTime();
        const long k = clockBytes.fetch_add(1);
        if (static_cast<std::size_t>(k) < kMaxSamples)
            clockNs[static_cast<std::size_t>(k)] = monotonicNs();
        if (k > 0 && ms == lastClockMs) clockTwice.fetch_add(1);
        lastClockMs = ms;
        return;
    }
    if ((message & 0xFF) >= 0xF0) return;
    const std::uint32_t index = loadShared(songHeader->eventIndex);
    if (index > songHeader->lastEventIndex) return;
    std::size_t n = sampleCount.fetch_add(1);
    if (n < kMaxSamples) samples[n] = {monotonicNs(), index};
}

// The first timer's callback: notes the start of the millisecond the first
// call reads, which the engine takes as tick 0, then plays.
void firstTimerCall(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR r1, DWORD_PTR r2) {
    if (firstCallNs.load() == 0) firstCallNs.store(monotonicNs() / 1000000 * 1000000);
    midiOutCB(id, msg, user, r1, r2);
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

// Percentile of values in microseconds, in milliseconds.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::size_t k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k] / 1000.0;
}

void printStats(const char* what, const std::vector<double>& signedUs) {
    std::vector<double> absolute(signedUs.size());
    std::transform(signedUs.begin(), signedUs.end(), absolute.begin(),
                   [](double v) { return std::fabs(v); });
    std::printf("%s |error| ms: p50 %.3f  p99 %.3f  max %.3f   signed: p1 %.3f  p50 %.3f  p99 "
                "%.3f\n",
                what, percentile(absolute, 0.50), percentile(absolute, 0.99),
                percentile(absolute, 1.0), percentile(signedUs, 0.01), percentile(signedUs, 0.50),
                percentile(signedUs, 0.99));
}

// Writes a song of a note every millisecond for `seconds` (smf::denseNotes:
// 2000 channel messages a second, each millisecond one call's work);
// returns its path.
std::string writeDenseSong(int seconds) {
    const smf::Bytes bytes = smf::denseNotes(seconds * 1000);
    std::string path = "/tmp/quarn-dense-" + std::to_string(::getpid()) + ".mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The mean and the 99th percentile of the intervals between clock bytes, in
// microseconds.
void printClockIntervals(std::size_t clocks) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < clocks; ++i)
        intervals.push_back(static_cast<double>(clockNs[i] - clockNs[i - 1]) / 1000.0);
    if (intervals.empty()) return;
    double sum = 0;
    for (double v : intervals)
        sum += v;
    std::printf("clock interval us: mean %.1f  p50 %.1f  p99 %.1f  max %.1f\n",
                sum / double(intervals.size()), 1000 * percentile(intervals, 0.50),
                1000 * percentile(intervals, 0.99), 1000 * percentile(intervals, 1.0));
}

int fail(const char* text) {
    std::fprintf(stderr, "playback_accuracy_bench: %s\n", text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string song = QUARN_SHARED_MIDI "/mma_ex_misc_cascade.mid";
    int seconds = 20;
    int period = 1;
    bool clock = true;
    int tempo = 0; // the song's own tempo
    bool dense = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--period") && i + 1 < argc)
            period = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--tempo") && i + 1 < argc)
            tempo = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-clock"))
            clock = false;
        else if (!std::strcmp(argv[i], "--dense"))
            dense = true;
        else if (!std::strcmp(argv[i], "--every-call"))
            platform::AllowTimerCallSkips(false);
        else
            song = argv[i];
    }
    if (dense) song = writeDenseSong(seconds + 5);

    ConsolePresenter presenter;
    SetMessageBoxPresenter(&presenter);
    platform::UseTestMidiDevices({{"null output"}});
    platform::SetMidiSendObserver(observe, nullptr);
    profilePath.clear();
    portSelection = 1;
    OpenPorts();
    timerPeriodSetting = static_cast<WORD>(period);
    timerResolutionSetting = 1;

    // As in the programs: the load hands the song to playback (ResetPlayState
    // sets the timer period, and every track gets the open device).
    setLoadHandoff(playbackHandoff());
    WNDCLASS wc{0, windowProc, "AccuracyBench"};
    RegisterClass(&wc);
    HWND window = CreateWindow("AccuracyBench", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    mainWindow = window;
    loadSongFromFile(window, song.c_str());
    if (dense) ::unlink(song.c_str());
    if (!songHeader || !songHeader->eventList) {
        std::fprintf(stderr, "cannot load %s\n", song.c_str());
        return 1;
    }
    SongHeader& s = *songHeader;
    // The user's tempo: the song's tempo events are stepped over.
    if (tempo > 0) {
        setTmp(&s, static_cast<std::int16_t>(tempo), 0);
        if (s.tempoEventCount > 0)
            s.tempoEventCount = static_cast<std::int16_t>(-s.tempoEventCount);
    }
    const std::vector<double> due = exactDueUs(s);
    storeShared(s.sendClock, clock ? 1 : 0);

    SetTimer(window, 1, 100, nullptr);
    const double cpuStart = cpuSeconds();
    const std::uint64_t callsStart = platform::TimerCallsMade();
    const std::int64_t wallStart = monotonicNs();
    stopAtMs = timeGetTime() + static_cast<DWORD>(seconds) * 1000;
    // As StartPlayback, with the first call observed.
    storeShared(s.eventIndex, 0);
    storeShared(s.startTime, 0);
    storeShared(s.positionTicks, 0);
    timeBeginPeriod(s.timerResolution);
    storeShared(s.timerId, timeSetEvent(s.timerPeriod, s.timerResolution, firstTimerCall,
                                        reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC));
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    const double wall = static_cast<double>(monotonicNs() - wallStart) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    const std::uint64_t calls = platform::TimerCallsMade() - callsStart;
    const double playedUs = static_cast<double>(monotonicNs()) / 1000.0 -
                            static_cast<double>(firstCallNs.load()) / 1000.0;
    ClosePorts();
    if (s.timerId == 0 && firstCallNs.load() == 0) return fail("the timer never ran");

    const std::size_t n = std::min(sampleCount.load(), kMaxSamples);
    const double originUs = static_cast<double>(firstCallNs.load()) / 1000.0;
    std::vector<double> errors, intervals;
    for (std::size_t i = 0; i < n; ++i) {
        const double sentUs = static_cast<double>(samples[i].ns) / 1000.0 - originUs;
        errors.push_back(sentUs - due[samples[i].index]);
        if (i > 0)
            intervals.push_back(static_cast<double>(samples[i].ns - samples[i - 1].ns) / 1000.0 -
                                (due[samples[i].index] - due[samples[i - 1].index]));
    }
    // The channel messages the song holds up to the time played (a
    // millisecond's grace for the last call).
    std::size_t held = 0;
    for (std::uint32_t i = 0; i <= s.lastEventIndex; ++i)
        held += s.eventList[i].status != 0xFF && due[i] + 1000 < playedUs;
    std::printf("song: %s\nperiod: %d ms, played %.1f s, %zu messages of %zu, timer thread %s\n",
                dense ? "dense (a note every ms)" : song.c_str(), period, wall, n, held,
                platform::TimerServiceRealtime() ? "SCHED_FIFO" : "not real-time");
    std::printf("timer calls: %llu (%.0f a second)\n", static_cast<unsigned long long>(calls),
                static_cast<double>(calls) / wall);
    if (n == 0) return fail("nothing was sent");
    if (n < held) return fail("fewer messages were measured than the song holds");
    printStats("send error    ", errors);
    printStats("interval error", intervals);
    if (clock) {
        std::printf("clock bytes: %ld, sent twice in one millisecond: %ld\n", clockBytes.load(),
                    clockTwice.load());
        const std::size_t clocks =
            std::min(static_cast<std::size_t>(clockBytes.load()), kMaxSamples);
        if (clocks == 0) return fail("no clock byte was sent");
        printClockIntervals(clocks);
        const double exactUs = 60000000.0 / tempo / 24;
        std::vector<double> clockErrors;
        for (std::size_t i = 1; i < clocks; ++i)
            clockErrors.push_back(static_cast<double>(clockNs[i] - clockNs[i - 1]) / 1000.0 -
                                  exactUs);
        if (clocks > 1 && tempo > 0) {
            const double meanUs =
                static_cast<double>(clockNs[clocks - 1] - clockNs[0]) / 1000.0 / double(clocks - 1);
            std::printf("clock interval at %d BPM: exact %.1f us, mean %.1f us (%+.3f %%)\n", tempo,
                        exactUs, meanUs, 100.0 * (meanUs - exactUs) / exactUs);
            printStats("clock interval", clockErrors);
        }
    }
    std::printf("cpu: %.2f %% of one core (%.3f s cpu over %.1f s)\n", 100.0 * cpu / wall, cpu,
                wall);
    return 0;
}
