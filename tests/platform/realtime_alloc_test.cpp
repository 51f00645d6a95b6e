// The timer thread allocates nothing, takes no lock and never spins or
// sleeps outside its own idle wait: the real playback callback midiOutCB
// runs on it, plays a song with tempo events (setTmp kills and re-creates the
// timer from inside its call, and ends and begins the period), sends MIDI
// clock, posts notifications until the window's queue is full and past it,
// and sends to the recorder and to a system MIDI port (JACK on its dummy
// driver, with jack_midi_dump as the receiver, when jackd is installed).
//
// The trap replaces malloc, calloc, realloc and the aligned allocations,
// operator new, and the pthread mutex, rwlock, spin lock and condition waits,
// sched_yield and the sleeps, and counts every call made on the marked timer
// thread. The service thread's own idle wait (sem_clockwait between calls)
// is not trapped: that is the one place where it sleeps.
#include "engine/seqtick.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/test_window.h"
#include "shared/play_timer.h"
#include "support/child.h"
#include "support/devices.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARN_SANITIZED 1
#endif
#endif

#ifndef QUARN_SANITIZED

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

// Set on the threads whose calls are counted.
thread_local bool trapped = false;
std::atomic<int> allocations{0};
std::atomic<int> locks{0};
std::atomic<int> spins{0};
std::atomic<const char*> firstCaught{nullptr};

void caught(std::atomic<int>& counter, const char* what) {
    if (!trapped) return;
    counter.fetch_add(1);
    const char* none = nullptr;
    firstCaught.compare_exchange_strong(none, what);
}

const char* firstName() {
    const char* name = firstCaught.load();
    return name ? name : "-";
}

void resetTrap() {
    allocations = 0;
    locks = 0;
    spins = 0;
    firstCaught = nullptr;
}

// The real function, looked up on first use (no guard variable: the lookup
// may itself lock or allocate).
template <typename F> F next(std::atomic<F>& real, const char* name) {
    F f = real.load();
    if (!f) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        real.store(f);
    }
    return f;
}

} // namespace

// Allocation.
extern "C" void* malloc(std::size_t size) {
    caught(allocations, "malloc");
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    caught(allocations, "calloc");
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    caught(allocations, "realloc");
    return __libc_realloc(p, size);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    caught(allocations, "memalign");
    return __libc_memalign(alignment, size);
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    caught(allocations, "aligned_alloc");
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    caught(allocations, "posix_memalign");
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
extern "C" void free(void* p) {
    __libc_free(p);
}

// (GCC takes the free() in a replaced operator delete for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    caught(allocations, "operator new");
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    __libc_free(p);
}

// Locks, waits and spins: counted, then passed on to the real function.
#define QUARN_TRAP(counter, ret, name, params, args)                                               \
    extern "C" ret name params {                                                                   \
        caught(counter, #name);                                                                    \
        static std::atomic<ret(*) params> real{nullptr};                                           \
        return next(real, #name) args;                                                             \
    }

QUARN_TRAP(locks, int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
QUARN_TRAP(locks, int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
QUARN_TRAP(locks, int, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
QUARN_TRAP(locks, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
QUARN_TRAP(locks, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
QUARN_TRAP(locks, int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
QUARN_TRAP(locks, int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
QUARN_TRAP(locks, int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const timespec* t),
           (l, t))
QUARN_TRAP(locks, int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const timespec* t),
           (l, t))
QUARN_TRAP(locks, int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
QUARN_TRAP(locks, int, pthread_spin_trylock, (pthread_spinlock_t * l), (l))
QUARN_TRAP(locks, int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
QUARN_TRAP(locks, int, pthread_cond_timedwait,
           (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t))
QUARN_TRAP(spins, int, sched_yield, (), ())
QUARN_TRAP(spins, int, nanosleep, (const timespec* t, timespec* rest), (t, rest))
QUARN_TRAP(spins, int, clock_nanosleep, (clockid_t c, int flags, const timespec* t, timespec* rest),
           (c, flags, t, rest))
QUARN_TRAP(spins, int, usleep, (useconds_t us), (us))

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The trap itself: a marked thread's allocation, lock and yield are counted.
TEST(RealtimeTrapTest, SeesWhatAMarkedThreadDoes) {
    resetTrap();
    std::mutex mutex;
    std::thread([&mutex] {
        trapped = true;
        void* p = std::malloc(16);
        std::free(p);
        { std::lock_guard lock(mutex); }
        std::this_thread::yield();
        trapped = false;
    }).join();
    EXPECT_EQ(allocations.load(), 1);
    EXPECT_EQ(locks.load(), 1);
    EXPECT_EQ(spins.load(), 1);
    resetTrap();
}

using testsupport::Child;
using testsupport::findDevice;
using testsupport::onPath;

// Messages that reached each device, counted on the sending thread.
std::atomic<int> sentTo[4];

void countSend(void*, UINT device, DWORD message) {
    if (device < 4 && (message & 0xF0) == 0x90) sentTo[device].fetch_add(1);
}

void markThread(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    trapped = true;
    reinterpret_cast<std::atomic<bool>*>(user)->store(true);
}

class TimerThreadTrap : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(platform::VirtualClockActive()); }
    void TearDown() override {
        platform::SetMidiSendObserver(nullptr, nullptr);
        for (HMIDIOUT h : handles_)
            midiOutClose(h);
        platform::UseTestMidiDevices({});
        dump_.stop(SIGINT);
        jackd_.stop();
        ::unsetenv("JACK_DEFAULT_SERVER");
        ::unsetenv("JACK_NO_START_SERVER");
    }

    // A private JACK server on the dummy driver and jack_midi_dump reading
    // from it; the device number of its port, or -1 with `reason` set.
    int startJackReceiver(std::string& reason) {
        if (!onPath("jackd") || !onPath("jack_midi_dump") || !onPath("jack_wait")) {
            reason = "jackd, jack_wait or jack_midi_dump not installed (Debian package jackd2)";
            return -1;
        }
        std::string server = "quarn-trap-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        jackd_.start(
            {"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"},
            folder_ / "jackd.log");
        Child waiter;
        if (!waiter.start({"jack_wait", "-w", "-t", "10"}, folder_ / "wait.log") ||
            waiter.wait() != 0) {
            reason =
                "the JACK server did not start: " + testsupport::readFile(folder_ / "jackd.log");
            return -1;
        }
        std::string client = "quarn-trap-dump-" + std::to_string(::getpid());
        dump_.start({"stdbuf", "-oL", "jack_midi_dump", client}, folder_ / "dump.txt");
        platform::DeviceSettings settings;
        settings.midiApi = "jack";
        settings.recorderFile = folder_ / "rec.mid";
        auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until) {
            platform::ConfigureMidiDevices(settings);
            if (int device = findDevice(client + ":"); device >= 0) return device;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        reason = "jack_midi_dump's port did not appear";
        return -1;
    }

    HMIDIOUT open(int device) {
        HMIDIOUT h = nullptr;
        EXPECT_EQ(midiOutOpen(&h, static_cast<UINT>(device), 0, 0, CALLBACK_NULL),
                  MMSYSERR_NOERROR);
        handles_.push_back(h);
        return h;
    }

    // Plays a song of notes to `ports` with midiOutCB on the marked timer
    // thread, tempo events and MIDI clock included; returns the notes sent.
    int playOnTheTimerThread(const std::vector<HMIDIOUT>& ports) {
        for (auto& n : sentTo)
            n = 0;
        platform::SetMidiSendObserver(countSend, nullptr);
        HWND window = testwin::CreateRecorder();

        constexpr int kNotes = 120;
        std::vector<SeqEvent> events;
        for (int i = 0; i < kNotes; ++i) {
            auto t = static_cast<std::uint32_t>(i) * 4;
            if (i % 20 == 10) {
                int bpm = 500 + i;
                events.push_back(
                    {t, 0xFF, static_cast<BYTE>(bpm & 0xFF), static_cast<BYTE>(bpm >> 8), 0});
            }
            events.push_back({t, 0x90, static_cast<BYTE>(40 + i % 40), 100, 0});
        }
        TrackRecord track{};
        track.channel = 1;
        track.channelChanges = 1;
        PortTable table{};
        table.deviceCount = static_cast<std::int16_t>(ports.size());
        for (std::size_t k = 0; k < ports.size(); ++k) {
            track.ports[k] = ports[k];
            table.handles[k] = ports[k];
            table.enabled[k] = 1;
        }
        track.portCount = static_cast<std::int16_t>(ports.size());
        SongHeader song{};
        song.hwndMain = window;
        song.eventList = events.data();
        song.lastEventIndex = static_cast<std::uint32_t>(events.size() - 1);
        song.trackTable = &track;
        song.trackCount = 1;
        song.portTable = &table;
        song.division = 96;
        song.timerPeriod = 1;
        song.timerResolution = 1;
        song.tempoEventCount = kNotes / 20;
        song.sendClock = 1;
        setTmp(&song, 600, 0);

        resetTrap();
        std::atomic<bool> marked{false};
        timeSetEvent(1, 1, markThread, reinterpret_cast<DWORD_PTR>(&marked), TIME_ONESHOT);
        auto until = Clock::now() + std::chrono::seconds(10);
        while (!marked.load() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(marked.load());

        timeBeginPeriod(1);
        storeShared(song.timerId, timeSetEvent(1, 1, midiOutCB, reinterpret_cast<DWORD_PTR>(&song),
                                               TIME_PERIODIC));
        EXPECT_NE(song.timerId, 0u);
        // To the end of the song, then 50 ms of posting CMD_STOP into the
        // full queue.
        until = Clock::now() + std::chrono::seconds(20);
        while (loadShared(song.eventIndex) <= song.lastEventIndex && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        killPlaybackTimer(song);
        timeEndPeriod(1);
        EXPECT_GT(loadShared(song.eventIndex), song.lastEventIndex) << "the song did not end";

        EXPECT_EQ(allocations.load(), 0) << "first: " << firstName();
        EXPECT_EQ(locks.load(), 0) << "first: " << firstName();
        EXPECT_EQ(spins.load(), 0) << "first: " << firstName();
        DestroyWindow(window);
        testwin::DrainQueue();
        return kNotes;
    }

    testsupport::TempDir folder_{"quarn-trap"};
    Child jackd_, dump_;
    std::vector<HMIDIOUT> handles_;
};

TEST_F(TimerThreadTrap, EngineToTheRecorder) {
    platform::DeviceSettings settings;
    settings.midiApi = "none";
    settings.recorderFile = folder_ / "rec.mid";
    platform::ConfigureMidiDevices(settings);
    int recorder = findDevice("MIDI Recorder");
    ASSERT_GE(recorder, 0);
    HMIDIOUT handle = open(recorder);
    int notes = playOnTheTimerThread({handle});
    EXPECT_EQ(sentTo[recorder].load(), notes);
    EXPECT_EQ(platform::MidiOutLostMessages(handle), 0u);
}

TEST_F(TimerThreadTrap, EngineToTheRecorderAndASystemPort) {
    std::string reason;
    int port = startJackReceiver(reason);
    if (port < 0) GTEST_SKIP() << "no system MIDI port: " << reason;
    int recorder = findDevice("MIDI Recorder");
    ASSERT_GE(recorder, 0);
    HMIDIOUT toRecorder = open(recorder);
    HMIDIOUT toPort = open(port);
    int notes = playOnTheTimerThread({toRecorder, toPort});
    EXPECT_EQ(sentTo[recorder].load(), notes);
    EXPECT_EQ(sentTo[port].load(), notes);
    EXPECT_EQ(platform::MidiOutLostMessages(toPort), 0u);
    // The port's sender thread handed them on to JACK.
    auto until = Clock::now() + std::chrono::seconds(5);
    std::size_t received = 0;
    while (Clock::now() < until) {
        std::string text = testsupport::readFile(folder_ / "dump.txt");
        received = 0;
        for (std::size_t at = 0; (at = text.find(": 90 ", at)) != std::string::npos; ++at)
            ++received;
        if (received >= static_cast<std::size_t>(notes)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(received, static_cast<std::size_t>(notes))
        << testsupport::readFile(folder_ / "dump.txt");
}

} // namespace

#else

TEST(TimerThreadTrap, NeedsAPlainBuild) {
    GTEST_SKIP() << "the sanitizers replace malloc and the pthread functions themselves";
}

#endif
