// The system's MIDI output ports: the ALSA sequencer's, through RtMidi. (JACK
// has an output of its own, jack.cpp.)
//
// The API is always asked for by name: RtMidi's default constructor throws
// where there is no ALSA. While listing, RtMidi's errors go to a silent
// callback, so a missing subsystem only means that no port is listed.
//
// A send only puts the message into the port's preallocated lock-free queue
// and posts a semaphore; a sender thread of the port hands the messages to
// RtMidi, which may allocate, lock and do I/O. A full queue drops the message
// and counts it. The first error RtMidi reports for an open port is shown
// on stderr.
#include "platform/mmsystem/devices/system_ports/system_ports.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <rtmidi/RtMidi.h>
#include <sched.h>
#include <semaphore.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace platform::devices {
namespace {

constexpr std::size_t kQueueCapacity = 4096;
// Just below the timer thread's real-time priority, when the system allows.
constexpr int kSenderPriority = 59;

// The RtMidi clients of this process carry this name, so their own ports are
// never listed as devices.
std::string ClientName() {
    return "Quarn-" + std::to_string(::getpid());
}

// "Quarn-<pid>:port".
bool IsOwnPort(const std::string& name) {
    std::string own = ClientName();
    return name.size() > own.size() && name.compare(0, own.size(), own) == 0 &&
           name[own.size()] == ':';
}

constexpr RtMidi::Api kApi = RtMidi::LINUX_ALSA;

// Without the sequencer device, ALSA would only print errors on stderr.
bool SubsystemPresent() {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), kApi) != apis.end() &&
           ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

void IgnoreError(RtMidiError::Type, const std::string&, void*) {}

// A client of the sequencer, or null.
std::unique_ptr<RtMidiOut> MakeClient() {
    try {
        auto out = std::make_unique<RtMidiOut>(kApi, ClientName());
        out->setErrorCallback(&IgnoreError, nullptr);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

class SystemPort : public OpenDevice {
  public:
    static std::unique_ptr<OpenDevice> open(const std::string& name) {
        auto out = MakeClient();
        if (!out) {
            ReportOpenFailure("MIDI port " + name + ": no connection to the sequencer");
            return nullptr;
        }
        try {
            // Port numbers change as ports come and go: find the port by name.
            unsigned count = out->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                if (out->getPortName(i) != name) continue;
                out->openPort(i, "out");
                if (!out->isPortOpen()) break;
                auto port = std::unique_ptr<SystemPort>(new SystemPort(std::move(out), name));
                return port->start() ? std::move(port) : nullptr;
            }
            ReportOpenFailure("MIDI port " + name + ": the port cannot be opened");
        } catch (const RtMidiError& e) {
            ReportOpenFailure("MIDI port " + name + ": " + e.getMessage());
        }
        return nullptr;
    }

    ~SystemPort() override {
        if (sender_.joinable()) {
            stop_.store(true);
            sem_post(&ready_);
            sender_.join();
        }
        if (auto lost = lost_.load())
            std::fprintf(stderr, "MIDI port %s: %llu messages lost (queue full)\n", name_.c_str(),
                         static_cast<unsigned long long>(lost));
        try {
            out_->closePort();
        } catch (const RtMidiError& e) {
            reportError(e.getMessage());
        }
        sem_destroy(&ready_);
    }

    // REALTIME: runs on the timer thread; queues the message, never allocates, locks or waits.
    void send(const unsigned char* bytes, std::size_t length) override {
        DWORD message = PackMessage(bytes, length) | static_cast<DWORD>(length) << 24;
        if (!queue_->push(message)) {
            lost_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        sem_post(&ready_);
    }

    void sendLong(const unsigned char* bytes, std::size_t length) override {
        ForEachSysExPiece(bytes, length, [this](DWORD piece) {
            if (!queue_->push(piece)) lost_.fetch_add(1, std::memory_order_relaxed);
        });
        sem_post(&ready_);
    }

    std::uint64_t lostMessages() const override { return lost_.load(); }

  private:
    using Queue = BoundedQueue<DWORD, kQueueCapacity>;

    SystemPort(std::unique_ptr<RtMidiOut> out, std::string name)
        : out_(std::move(out)), name_(std::move(name)), queue_(std::make_unique<Queue>()) {
        sem_init(&ready_, 0, 0);
        out_->setErrorCallback(&SystemPort::onError, this);
    }

    bool start() {
        try {
            sender_ = std::thread([this] { senderLoop(); });
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "MIDI port %s: %s\n", name_.c_str(), e.what());
            return false;
        }
        sched_param param{};
        param.sched_priority = kSenderPriority;
        pthread_setschedparam(sender_.native_handle(), SCHED_FIFO, &param);
        return true;
    }

    void senderLoop() {
        pthread_setname_np(pthread_self(), "midi-port");
        for (;;) {
            while (sem_wait(&ready_) != 0 && errno == EINTR) {
            }
            // Everything queued before a close is still sent.
            const bool last = stop_.load();
            DWORD message = 0;
            while (queue_->pop(message)) {
                unsigned char bytes[3];
                std::size_t length = message >> 24;
                for (std::size_t i = 0; i < length && i < 3; ++i)
                    bytes[i] = static_cast<unsigned char>(message >> (8 * i));
                if ((length & kSysExPiece) && !AddSysExPiece(message, sysEx_)) continue;
                try {
                    if (length & kSysExPiece)
                        out_->sendMessage(sysEx_.data(), sysEx_.size());
                    else
                        out_->sendMessage(bytes, length);
                } catch (const RtMidiError& e) {
                    reportError(e.getMessage());
                }
                if (length & kSysExPiece) sysEx_.clear();
            }
            if (last) return;
        }
    }

    // RtMidi's errors for the open port, on the sender thread or the closing one.
    static void onError(RtMidiError::Type, const std::string& text, void* self) {
        static_cast<SystemPort*>(self)->reportError(text);
    }

    void reportError(const std::string& text) {
        if (!errorShown_.exchange(true))
            std::fprintf(stderr, "MIDI port %s: %s\n", name_.c_str(), text.c_str());
    }

    std::unique_ptr<RtMidiOut> out_;
    const std::string name_;
    std::unique_ptr<Queue> queue_;
    sem_t ready_;
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> errorShown_{false};
    std::thread sender_;
    std::vector<unsigned char> sysEx_; // the sender's: a message being put together
};

} // namespace
} // namespace platform::devices

void QuarnListSystemPorts(const platform::DeviceSettings& /*settings*/,
                          std::vector<platform::devices::Listing>& list) {
    using namespace platform::devices;
    if (!SubsystemPresent()) return;
    auto out = MakeClient();
    if (!out) return;
    try {
        unsigned count = out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = out->getPortName(i);
            if (name.empty() || IsOwnPort(name)) continue;
            list.push_back({name, MOD_MIDIPORT, [name] { return SystemPort::open(name); }});
        }
    } catch (const RtMidiError&) {
    }
}

static_assert(std::is_same_v<decltype(&QuarnListSystemPorts), platform::devices::ListFunction>);
