// JACK MIDI output through libjack.
//
// A send stamps the message with the JACK clock (jack_get_time) and puts it
// into a preallocated lock-free ring; the JACK process callback drains the
// ring and writes each message into the port buffer at the frame of its send
// time, one period later: a message sent a third into one cycle goes out a
// third into the next, so the distances between messages survive to the
// frame, not only to the period.
//
// When the server shuts down, or the port we write to goes away, the device
// says so once on stderr and drops every later send; it never waits for the
// server. The program sees it through platform::MidiOutLost.
#include "platform/mmsystem/devices/jack/jack.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace platform::devices {
namespace {

constexpr std::size_t kRingEntries = 1u << 14;
constexpr auto kConnectTimeout = std::chrono::milliseconds(1000);
// A loaded machine can hold the server's cycles back for a while; the
// silencing at a stop is worth the wait.
constexpr auto kDrainTimeout = std::chrono::milliseconds(2000);
constexpr int kCyclesAfterConnect = 2;
constexpr std::size_t kSysExBytes = 64;

struct Timed {
    jack_time_t sentUs; // jack_get_time() at the send
    unsigned char bytes[3];
    unsigned char length;
};

void Quiet(const char*) {}

// libjack prints every failure to connect on stderr; a missing server is
// not an error here.
void QuietenJack() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(&Quiet);
        jack_set_info_function(&Quiet);
    });
}

// The JACK client name of this process; its own ports are never listed.
std::string ClientName() {
    return "Quarn-" + std::to_string(::getpid());
}

jack_client_t* OpenClient() {
    QuietenJack();
    jack_status_t status{};
    return jack_client_open(ClientName().c_str(), JackNoStartServer, &status);
}

bool IsOwnPort(const std::string& name) {
    std::string own = ClientName();
    return name.size() > own.size() && name.compare(0, own.size(), own) == 0 &&
           (name[own.size()] == ':' || name[own.size()] == '-');
}

class JackOutput : public OpenDevice {
  public:
    static std::unique_ptr<OpenDevice> open(const std::string& target) {
        auto device = std::unique_ptr<JackOutput>(new JackOutput(target));
        return device->start() ? std::move(device) : nullptr;
    }

    ~JackOutput() override {
        if (!client_) return;
        // The last messages (the silencing of a stop) go out before the
        // port closes, unless the server is gone or does not run cycles.
        if (active_ && !lost_.load()) waitForCycles(kDrainTimeout, true);
        // After a server shut-down the client is left as it is: closing it
        // would talk to a server that is no more. Otherwise (also when only
        // the port we wrote to went away) the client stops its callbacks and
        // leaves the server before the device goes.
        if (!serverGone_.load()) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
        if (auto dropped = dropped_.load())
            std::fprintf(stderr, "MIDI device '%s': %llu messages dropped\n", target_.c_str(),
                         static_cast<unsigned long long>(dropped));
    }

    // REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
    void send(const unsigned char* bytes, std::size_t length) override {
        if (lost_.load(std::memory_order_relaxed) || length == 0 || length > 3) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        Timed entry{jack_get_time(), {0, 0, 0}, static_cast<unsigned char>(length)};
        std::memcpy(entry.bytes, bytes, length);
        if (!ring_->push(entry)) dropped_.fetch_add(1, std::memory_order_relaxed);
    }

    // In pieces of up to three bytes (length with kSysExPiece set) that the
    // process callback puts together again; longer than its buffer: dropped.
    void sendLong(const unsigned char* bytes, std::size_t length) override {
        if (lost_.load() || length > kSysExBytes) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        const jack_time_t now = jack_get_time();
        for (std::size_t at = 0; at < length; at += 3) {
            const std::size_t n = std::min<std::size_t>(3, length - at);
            Timed entry{now, {0, 0, 0}, static_cast<unsigned char>(kSysExPiece | n)};
            std::memcpy(entry.bytes, bytes + at, n);
            if (!ring_->push(entry)) dropped_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    bool lost() const override { return lost_.load(); }
    std::uint64_t lostMessages() const override { return dropped_.load(); }

  private:
    explicit JackOutput(std::string target)
        : target_(std::move(target)), ring_(std::make_unique<Ring>()) {
        std::snprintf(shutdownText_, sizeof shutdownText_,
                      "MIDI device '%s': the JACK server has gone away; the device is closed\n",
                      target_.c_str());
        std::snprintf(portGoneText_, sizeof portGoneText_,
                      "MIDI device '%s': its JACK port has gone away; the device is closed\n",
                      target_.c_str());
    }

    bool start() {
        client_ = OpenClient();
        if (!client_) return false;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!port_ || jack_set_process_callback(client_, &JackOutput::process, this) != 0 ||
            jack_set_port_registration_callback(client_, &JackOutput::portRegistered, this) != 0) {
            closeUnused();
            return false;
        }
        jack_on_info_shutdown(client_, &JackOutput::shutdown, this);
        if (jack_activate(client_) != 0) {
            closeUnused();
            return false;
        }
        active_ = true;
        if (jack_connect(client_, jack_port_name(port_), target_.c_str()) != 0) {
            ReportOpenFailure("MIDI device '" + target_ + "': cannot connect to the JACK port");
            jack_deactivate(client_);
            closeUnused();
            return false;
        }
        // The connection takes effect in the server's next cycles; what is
        // written before would be lost.
        if (!waitForCycles(kConnectTimeout, false)) {
            ReportOpenFailure("MIDI device '" + target_ + "': the JACK server runs no cycles");
            jack_deactivate(client_);
            closeUnused();
            return false;
        }
        return true;
    }

    void closeUnused() {
        jack_client_close(client_);
        client_ = nullptr;
        active_ = false;
    }

    // Waits until the process callback has run kCyclesAfterConnect times
    // (after the ring is empty, when `drained`), at most `timeout`.
    bool waitForCycles(std::chrono::milliseconds timeout, bool drained) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint64_t from = cycles_.load();
        while (std::chrono::steady_clock::now() < deadline && !lost_.load()) {
            if (drained && !idle_.load()) {
                from = cycles_.load();
            } else if (cycles_.load() >= from + kCyclesAfterConnect) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // REALTIME: runs on the JACK process thread; never allocates, locks, waits or does I/O.
    static int process(jack_nframes_t frames, void* data) {
        static_cast<JackOutput*>(data)->write(frames);
        return 0;
    }

    // REALTIME: runs on the JACK process thread; never allocates, locks, waits or does I/O.
    void write(jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(port_, frames);
        jack_midi_clear_buffer(buffer);
        jack_nframes_t cycleFrame = 0;
        jack_time_t cycleUs = 0, nextUs = 0;
        float periodUs = 0;
        if (jack_get_cycle_times(client_, &cycleFrame, &cycleUs, &nextUs, &periodUs) != 0 ||
            nextUs <= cycleUs) {
            nextUs = cycleUs + 1;
        }
        const double framesPerUs =
            static_cast<double>(frames) / static_cast<double>(nextUs - cycleUs);
        jack_nframes_t last = 0;
        bool full = false;
        while (!full) {
            if (!holding_ && !(holding_ = ring_->pop(held_))) break;
            // Sent during this cycle: its place is in the next one.
            if (held_.sentUs >= cycleUs) break;
            // The frame of the send time, one period later, relative to this
            // cycle's start; late messages (a backlog) go out at once.
            const double behind = static_cast<double>(cycleUs - held_.sentUs) * framesPerUs;
            jack_nframes_t offset =
                behind >= frames ? 0 : static_cast<jack_nframes_t>(frames - behind);
            if (offset >= frames) offset = frames - 1;
            if (offset < last) offset = last; // events go in time order
            const unsigned char* bytes = held_.bytes;
            std::size_t length = held_.length;
            if (length & kSysExPiece) {
                if (!sysExWhole_ && !(sysExWhole_ = addSysExPiece())) {
                    holding_ = false;
                    continue;
                }
                bytes = sysEx_;
                length = sysExLength_;
            }
            if (jack_midi_event_write(buffer, offset, bytes, length) != 0) {
                full = true; // the port buffer is full: the rest waits a cycle
                break;
            }
            last = offset;
            holding_ = false;
            if (held_.length & kSysExPiece) {
                sysExLength_ = 0;
                sysExWhole_ = false;
            }
        }
        idle_.store(!holding_, std::memory_order_relaxed);
        cycles_.fetch_add(1, std::memory_order_release);
    }

    // Called by libjack as if it were a signal handler: only an atomic store
    // and write(2).
    static void shutdown(jack_status_t, const char*, void* data) {
        auto* self = static_cast<JackOutput*>(data);
        self->serverGone_.store(true);
        if (!self->lost_.exchange(true))
            (void)!::write(STDERR_FILENO, self->shutdownText_, std::strlen(self->shutdownText_));
    }

    // On libjack's notification thread.
    static void portRegistered(jack_port_id_t id, int registered, void* data) {
        auto* self = static_cast<JackOutput*>(data);
        if (registered) return;
        jack_port_t* port = jack_port_by_id(self->client_, id);
        const char* name = port ? jack_port_name(port) : nullptr;
        if (name && self->target_ == name && !self->lost_.exchange(true))
            (void)!::write(STDERR_FILENO, self->portGoneText_, std::strlen(self->portGoneText_));
    }

    using Ring = platform::BoundedQueue<Timed, kRingEntries>;
    const std::string target_;
    std::unique_ptr<Ring> ring_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool active_ = false;
    std::atomic<bool> lost_{false};       // sends are dropped
    std::atomic<bool> serverGone_{false}; // the server shut down
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<bool> idle_{true};
    // Process thread only.
    Timed held_{};
    bool holding_ = false;
    // The process callback's system exclusive message being put together.
    unsigned char sysEx_[kSysExBytes] = {};
    std::size_t sysExLength_ = 0;
    bool sysExWhole_ = false; // whole, waiting for room in the port buffer

    // On the JACK process thread, without allocating: adds held_'s piece; true when the message is
    // whole (F0 ... F7).
    bool addSysExPiece() {
        const std::size_t n = held_.length & 3;
        if (sysExLength_ + n > kSysExBytes) sysExLength_ = 0;
        std::memcpy(sysEx_ + sysExLength_, held_.bytes, n);
        sysExLength_ += n;
        if (sysExLength_ == 0 || sysEx_[sysExLength_ - 1] != 0xF7) return false;
        if (sysEx_[0] == 0xF0) return true;
        sysExLength_ = 0;
        return false;
    }
    char shutdownText_[512];
    char portGoneText_[512];
};

} // namespace

} // namespace platform::devices

void QuarnListJackPorts(const platform::DeviceSettings& /*settings*/,
                        std::vector<platform::devices::Listing>& list) {
    using namespace platform::devices;
    jack_client_t* client = OpenClient();
    if (!client) return;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    for (const char** p = ports; p && *p; ++p) {
        std::string name = *p;
        if (IsOwnPort(name)) continue;
        list.push_back({name, MOD_MIDIPORT, [name] { return JackOutput::open(name); }});
    }
    if (ports) jack_free(ports);
    jack_client_close(client);
}

static_assert(std::is_same_v<decltype(&QuarnListJackPorts), platform::devices::ListFunction>);
