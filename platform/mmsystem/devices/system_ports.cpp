// The system's MIDI output ports (ALSA sequencer or JACK) through RtMidi.
//
// The API is always asked for by name: RtMidi's default constructor throws
// where there is no ALSA. Every RtMidi error is caught or routed to a silent
// callback, so a missing subsystem only means that no port is listed.
#include "platform/mmsystem/devices/device.h"
#include "platform/mmsystem/devices/jack_output.h"
#include "platform/mmsystem/devices/library.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <rtmidi/RtMidi.h>
#include <thread>
#include <unistd.h>

namespace platform::devices {
namespace {

constexpr auto kJackSettleTime = std::chrono::milliseconds(50);

// The RtMidi clients of this process carry this name, so their own ports are
// never listed as devices.
std::string clientName() {
    return "Quarn-" + std::to_string(::getpid());
}

// "Quarn-<pid>:port", or with JACK's suffix for a second client of the same
// name, "Quarn-<pid>-01:port".
bool isOwnPort(const std::string& name) {
    std::string own = clientName();
    return name.size() > own.size() && name.compare(0, own.size(), own) == 0 &&
           (name[own.size()] == ':' || name[own.size()] == '-');
}

// False with `api` unset when the settings ask for no ports.
bool apiOf(std::string name, RtMidi::Api& api) {
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.empty() || name == "alsa") {
        api = RtMidi::LINUX_ALSA;
        return true;
    }
    if (name == "jack") {
        api = RtMidi::UNIX_JACK;
        return true;
    }
    if (name != "none") std::fprintf(stderr, "MIDI: unknown MidiApi '%s'\n", name.c_str());
    return false;
}

bool compiledIn(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// Without the sequencer device, ALSA would only print errors on stderr.
bool subsystemPresent(RtMidi::Api api) {
    if (!compiledIn(api)) return false;
    return api != RtMidi::LINUX_ALSA || ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

void ignoreError(RtMidiError::Type, const std::string&, void*) {}

// A client of the API, or null.
std::unique_ptr<RtMidiOut> makeClient(RtMidi::Api api) {
    try {
        auto out = std::make_unique<RtMidiOut>(api, clientName());
        out->setErrorCallback(&ignoreError, nullptr);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

class SystemPort : public OpenDevice {
  public:
    static std::unique_ptr<OpenDevice> open(RtMidi::Api api, const std::string& name) {
        auto out = makeClient(api);
        if (!out) return nullptr;
        try {
            // Port numbers change as ports come and go: find the port by name.
            unsigned count = out->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                if (out->getPortName(i) != name) continue;
                out->openPort(i, "out");
                if (!out->isPortOpen()) return nullptr;
                // A JACK connection takes effect a cycle or two after it is
                // made; what is sent before is dropped by the server.
                if (api == RtMidi::UNIX_JACK) std::this_thread::sleep_for(kJackSettleTime);
                return std::unique_ptr<OpenDevice>(new SystemPort(std::move(out)));
            }
        } catch (const RtMidiError&) {
        }
        return nullptr;
    }

    ~SystemPort() override {
        try {
            out_->closePort();
        } catch (const RtMidiError&) {
        }
    }

    // RtMidi's output is not safe for several senders at once: a spin lock
    // held for one send keeps them in turn.
    void send(const unsigned char* bytes, std::size_t length) override {
        while (busy_.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
        try {
            out_->sendMessage(bytes, length);
        } catch (...) {
        }
        busy_.clear(std::memory_order_release);
    }

  private:
    explicit SystemPort(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    std::unique_ptr<RtMidiOut> out_;
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

} // namespace
} // namespace platform::devices

void QuarnListSystemPorts(const platform::DeviceSettings& settings,
                          std::vector<platform::devices::Listing>& list) {
    using namespace platform::devices;
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    if (!apiOf(settings.midiApi, api)) return;
    // JACK output goes through libjack directly (jack_output.cpp), which
    // places each message at the frame of its send time.
    if (api == RtMidi::UNIX_JACK) {
        ListJackPorts(list);
        return;
    }
    if (!subsystemPresent(api)) return;
    auto out = makeClient(api);
    if (!out) return;
    try {
        unsigned count = out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = out->getPortName(i);
            if (name.empty() || isOwnPort(name)) continue;
            list.push_back(
                {name, MOD_MIDIPORT, [api, name] { return SystemPort::open(api, name); }});
        }
    } catch (const RtMidiError&) {
    }
}
