// The midiOut functions: the device list and a fixed table of open handles.
//
// A handle is a small number: slot index and a per-slot generation, so a
// closed (or forged) handle never matches the slot's current one. Sending
// takes no lock: the sender announces itself in the slot's in-flight count,
// then checks the handle; closing clears the handle, then waits for the
// in-flight count to drop to zero before it destroys the device. Opening,
// closing and the device list are serialised by one mutex, which senders
// never take.
#include "platform/kernel/profile.h"
#include "platform/mmsystem/devices/device.h"
#include "platform/mmsystem/devices/library.h"
#include "platform/mmsystem/devices/recorder/recorder.h"
#include "platform/mmsystem/mmsystem.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::DeviceSettings;
using platform::devices::Listing;
using platform::devices::OpenDevice;

constexpr unsigned kSlotBits = 6;
constexpr unsigned kSlots = 1u << kSlotBits; // handles open at the same time
constexpr std::uint32_t kGenerationMask = (1u << 24) - 1;

struct Slot {
    std::atomic<std::uint32_t> handle{0}; // current handle value; 0 when free
    std::atomic<int> inFlight{0};         // sends in progress on this slot
    // Written under the table mutex only while `handle` is 0.
    std::unique_ptr<OpenDevice> device;
    UINT deviceId = 0;
    std::uint64_t listGeneration = 0;
    std::uint32_t generation = 0;
};

struct Observer {
    platform::MidiSendObserver function = nullptr;
    void* context = nullptr;
};

struct Table {
    std::mutex mutex;
    DeviceSettings settings;
    std::vector<Listing> list;
    bool listed = false;
    std::uint64_t listGeneration = 0;
    Slot slots[kSlots];
    std::atomic<const Observer*> observer{nullptr};
    std::unique_ptr<Observer> observerStorage;
};

void CloseAllAtExit();

// Why this thread's last midiOutOpen failed.
thread_local std::string openFailure;
// The files devices could not write, since the process started.
std::mutex writeFailuresMutex;
std::vector<std::string> writeFailures;

// Never destroyed: a timer thread may still send while the process exits,
// and must then find closed handles, not a destroyed table.
// REALTIME: runs on the timer thread; once made, the table is only read, never locked.
Table& DeviceTable() {
    static Table* t = [] {
        auto* created = new Table;
        std::atexit(CloseAllAtExit);
        return created;
    }();
    return *t;
}

void WaitUntilIdle(const Slot& slot) {
    for (int spins = 0; slot.inFlight.load() != 0; ++spins) {
        if (spins < 1000)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// With the table mutex held.
void CloseSlot(Slot& slot) {
    slot.handle.store(0);
    WaitUntilIdle(slot);
    slot.device.reset();
}

void CloseAllAtExit() {
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    for (Slot& slot : t.slots)
        if (slot.handle.load() != 0) CloseSlot(slot);
}

// Loads the device library. Its exit-time destructors (those of JACK, for
// example) are registered as it loads, after the table's exit handler, and
// would run before it; the handler is therefore registered once more, so that
// devices still open close first.
const platform::devices::DeviceLibrary& LoadDeviceLibrary() {
    DeviceTable();
    const platform::devices::DeviceLibrary& library = platform::devices::LoadDeviceLibrary();
    std::atexit(CloseAllAtExit);
    return library;
}

// The device library, loaded on the first enumeration.
const platform::devices::DeviceLibrary& DeviceLibrary() {
    static const platform::devices::DeviceLibrary& library = LoadDeviceLibrary();
    return library;
}

// The lister of the system's MIDI ports that the settings' MidiApi asks for:
// ALSA's (the default) or JACK's; null for "none" and unknown names.
platform::devices::ListFunction PortLister(const platform::devices::DeviceLibrary& library,
                                           std::string api) {
    for (char& c : api)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (api.empty() || api == "alsa") return library.listSystemPorts;
    if (api == "jack") return library.listJackPorts;
    if (api != "none") std::fprintf(stderr, "MIDI: unknown MidiApi '%s'\n", api.c_str());
    return nullptr;
}

// The built-in synth (device 0 when there is one), the recorder, then the
// system's MIDI ports.
std::vector<Listing> ListDevices(const DeviceSettings& settings) {
    const platform::devices::DeviceLibrary& library = DeviceLibrary();
    std::vector<Listing> list;
    if (library.listSynth) library.listSynth(settings, list);
    platform::devices::ListRecorder(settings, list);
    if (platform::devices::ListFunction ports = PortLister(library, settings.midiApi))
        ports(settings, list);
    return list;
}

// With the table mutex held.
void SetList(Table& t, std::vector<Listing> list) {
    t.list = std::move(list);
    t.listed = true;
    ++t.listGeneration;
}

// With the table mutex held: lists the devices of the default settings when
// nobody configured them.
const std::vector<Listing>& CurrentList(Table& t) {
    if (!t.listed) SetList(t, ListDevices(t.settings));
    return t.list;
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
Slot* SlotOf(HMIDIOUT handle, std::uint32_t& value) {
    auto raw = reinterpret_cast<std::uintptr_t>(handle);
    if (raw == 0 || raw > UINT32_MAX) return nullptr;
    value = static_cast<std::uint32_t>(raw);
    return &DeviceTable().slots[(value - 1) & (kSlots - 1)];
}

// The bytes of a packed message as they go out; 0 when the status byte is not
// one a short message can carry.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
std::size_t Encode(DWORD message, unsigned char bytes[3]) {
    unsigned char status = message & 0xFF;
    bytes[0] = status;
    bytes[1] = (message >> 8) & 0x7F;
    bytes[2] = (message >> 16) & 0x7F;
    if (status < 0x80) return 0;
    if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    case 0xF6: // tune request
        return 1;
    default:
        return status >= 0xF8 ? 1 : 0; // real-time messages; no system exclusive
    }
}

// What `ask` gives for the device behind an open handle, while no close can
// destroy it; `fallback` for a closed or bad handle.
template <typename Result, typename Ask>
Result AskDevice(HMIDIOUT handle, Result fallback, Ask ask) {
    std::uint32_t value = 0;
    Slot* slot = SlotOf(handle, value);
    if (!slot) return fallback;
    slot->inFlight.fetch_add(1);
    Result result = slot->handle.load() == value ? ask(*slot->device) : fallback;
    slot->inFlight.fetch_sub(1);
    return result;
}

std::string ProfileValue(const char* key, const char* file) {
    char buffer[4096];
    GetPrivateProfileString("Devices", key, "", buffer, sizeof buffer, file);
    return buffer;
}

// Test devices that went away (LoseTestMidiDevice), by device number.
std::atomic<bool> testDeviceLost[kSlots];
std::atomic<bool> testDeviceLoading[kSlots];

class NullDevice : public OpenDevice {
  public:
    explicit NullDevice(UINT deviceId) : deviceId_(deviceId) {}
    // REALTIME: runs on the timer thread; does nothing at all.
    void send(const unsigned char*, std::size_t) override {}
    bool lost() const override { return deviceId_ < kSlots && testDeviceLost[deviceId_].load(); }
    bool loading() const override {
        return deviceId_ < kSlots && testDeviceLoading[deviceId_].load();
    }

  private:
    UINT deviceId_;
};

} // namespace

UINT midiOutGetNumDevs() {
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    return static_cast<UINT>(CurrentList(t).size());
}

MMRESULT midiOutGetDevCaps(UINT deviceId, MIDIOUTCAPS* caps, UINT capsSize) {
    if (!caps || capsSize == 0) return MMSYSERR_INVALPARAM;
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    const auto& list = CurrentList(t);
    if (deviceId >= list.size()) return MMSYSERR_BADDEVICEID;
    MIDIOUTCAPS filled{};
    filled.wMid = 0xFFFF;
    filled.wPid = static_cast<WORD>(deviceId);
    filled.vDriverVersion = 0x0100;
    std::snprintf(filled.szPname, sizeof filled.szPname, "%s", list[deviceId].name.c_str());
    filled.wTechnology = list[deviceId].technology;
    filled.wVoices = list[deviceId].technology == MOD_SWSYNTH ? 16 : 0;
    filled.wNotes = list[deviceId].technology == MOD_SWSYNTH ? 256 : 0;
    filled.wChannelMask = 0xFFFF;
    std::memcpy(caps, &filled, std::min<std::size_t>(capsSize, sizeof filled));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, DWORD_PTR /*callback*/,
                     DWORD_PTR /*instance*/, DWORD /*flags*/) {
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    const auto& list = CurrentList(t);
    if (deviceId >= list.size()) return MMSYSERR_BADDEVICEID;
    Slot* target = nullptr;
    for (unsigned i = kSlots; i-- > 0;) {
        Slot& slot = t.slots[i];
        if (slot.handle.load() == 0) {
            target = &slot;
        } else if (slot.deviceId == deviceId && slot.listGeneration == t.listGeneration) {
            return MMSYSERR_ALLOCATED; // one handle per device
        }
    }
    if (!target) return MMSYSERR_ERROR;
    std::unique_ptr<OpenDevice> device;
    openFailure.clear();
    try {
        device = list[deviceId].open ? list[deviceId].open() : nullptr;
    } catch (const std::exception& e) {
        platform::devices::ReportOpenFailure(e.what());
    }
    if (!device) {
        if (openFailure.empty()) openFailure = "the device could not be started";
        return MMSYSERR_ERROR;
    }
    target->device = std::move(device);
    target->deviceId = deviceId;
    target->listGeneration = t.listGeneration;
    target->generation = (target->generation + 1) & kGenerationMask;
    auto index = static_cast<std::uint32_t>(target - t.slots);
    std::uint32_t value = ((target->generation << kSlotBits) | index) + 1;
    target->handle.store(value);
    *handle = reinterpret_cast<HMIDIOUT>(static_cast<std::uintptr_t>(value));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT handle) {
    std::uint32_t value = 0;
    Slot* slot = SlotOf(handle, value);
    if (!slot) return MMSYSERR_INVALHANDLE;
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    if (slot->handle.load() != value) return MMSYSERR_INVALHANDLE;
    CloseSlot(*slot);
    return MMSYSERR_NOERROR;
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message) {
    std::uint32_t value = 0;
    Slot* slot = SlotOf(handle, value);
    if (!slot) return MMSYSERR_INVALHANDLE;
    unsigned char bytes[3];
    std::size_t length = Encode(message, bytes);
    // The increment comes before the handle check, and close clears the
    // handle before it reads the count (both sequentially consistent): a
    // send either sees the handle cleared or is waited for.
    slot->inFlight.fetch_add(1);
    MMRESULT result = MMSYSERR_INVALHANDLE;
    if (slot->handle.load() == value) {
        result = MMSYSERR_INVALPARAM;
        if (length > 0) {
            slot->device->send(bytes, length);
            if (const Observer* observer = DeviceTable().observer.load())
                observer->function(observer->context, slot->deviceId,
                                   platform::devices::PackMessage(bytes, length));
            result = MMSYSERR_NOERROR;
        }
    }
    slot->inFlight.fetch_sub(1);
    return result;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT, MIDIHDR* header, UINT headerSize) {
    if (!header || headerSize < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT, MIDIHDR* header, UINT headerSize) {
    if (!header || headerSize < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT headerSize) {
    if (!header || headerSize < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    const auto* bytes = reinterpret_cast<const unsigned char*>(header->lpData);
    const std::size_t length = header->dwBufferLength;
    if (!bytes || length < 2 || bytes[0] != 0xF0 || bytes[length - 1] != 0xF7)
        return MMSYSERR_INVALPARAM;
    for (std::size_t i = 1; i + 1 < length; ++i)
        if (bytes[i] & 0x80) return MMSYSERR_INVALPARAM;
    std::uint32_t value = 0;
    Slot* slot = SlotOf(handle, value);
    if (!slot) return MMSYSERR_INVALHANDLE;
    slot->inFlight.fetch_add(1);
    MMRESULT result = MMSYSERR_INVALHANDLE;
    if (slot->handle.load() == value) {
        slot->device->sendLong(bytes, length);
        header->dwFlags |= MHDR_DONE;
        result = MMSYSERR_NOERROR;
    }
    slot->inFlight.fetch_sub(1);
    return result;
}

namespace platform {

std::uint64_t MidiOutLostMessages(HMIDIOUT handle) {
    return AskDevice(handle, std::uint64_t{0}, [](OpenDevice& d) { return d.lostMessages(); });
}

std::string MidiOutFile(HMIDIOUT handle) {
    return AskDevice(handle, std::string(), [](OpenDevice& d) { return d.outputPath(); });
}

const SoundKey kSoundKeys[7] = {
    {"SynthGain", 0, 10, &DeviceSettings::synthGain},
    {"Reverb", 0, 1, nullptr, &DeviceSettings::reverb},
    {"ReverbRoom", 0, 1, &DeviceSettings::reverbRoom},
    {"ReverbLevel", 0, 1, &DeviceSettings::reverbLevel},
    {"Chorus", 0, 1, nullptr, &DeviceSettings::chorus},
    {"ChorusLevel", 0, 10, &DeviceSettings::chorusLevel},
    {"Polyphony", 1, 65535, nullptr, nullptr, &DeviceSettings::polyphony},
};

double SoundValue(const DeviceSettings& settings, const SoundKey& key) {
    if (key.number) return settings.*key.number;
    if (key.flag) return settings.*key.flag ? 1 : 0;
    return settings.*key.whole;
}

bool SetSoundValue(DeviceSettings& settings, const SoundKey& key, double value) {
    if (!(value >= key.low && value <= key.high)) return false;
    if (key.number) {
        settings.*key.number = value;
    } else {
        if (value != static_cast<int>(value)) return false;
        if (key.flag)
            settings.*key.flag = value != 0;
        else
            settings.*key.whole = static_cast<int>(value);
    }
    return true;
}

DeviceSettings ReadDeviceSettings(const char* profilePath) {
    DeviceSettings settings;
    if (!profilePath) return settings;
    settings.soundFont = ProfileValue("SoundFont", profilePath);
    settings.audioDriver = ProfileValue("AudioDriver", profilePath);
    settings.audioFile = ProfileValue("AudioFile", profilePath);
    settings.recorderFile = ProfileValue("RecorderFile", profilePath);
    settings.midiApi = ProfileValue("MidiApi", profilePath);
    for (const SoundKey& key : kSoundKeys) {
        std::string text = ProfileValue(key.name, profilePath);
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size())
            SetSoundValue(settings, key, value);
    }
    return settings;
}

void WriteSoundSettings(const DeviceSettings& settings, const char* profilePath) {
    WritePrivateProfileString("Devices", "SoundFont",
                              settings.soundFont.empty() ? nullptr : settings.soundFont.c_str(),
                              profilePath);
    for (const SoundKey& key : kSoundKeys) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", SoundValue(settings, key));
        WritePrivateProfileString("Devices", key.name, text, profilePath);
    }
}

void ConfigureMidiDevices(const DeviceSettings& settings) {
    std::vector<Listing> list = ListDevices(settings);
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    t.settings = settings;
    SetList(t, std::move(list));
}

void ReconfigureMidiDevices(const DeviceSettings& settings) {
    std::vector<Listing> list = ListDevices(settings);
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    t.settings = settings;
    // The same devices in the same places stay the same devices: their open
    // handles still count as theirs.
    const bool same = list.size() == t.list.size();
    const std::uint64_t before = t.listGeneration;
    SetList(t, std::move(list));
    for (Slot& slot : t.slots) {
        if (slot.handle.load() == 0) continue;
        if (same && slot.listGeneration == before) slot.listGeneration = t.listGeneration;
        slot.device->configure(settings);
    }
}

void UseTestMidiDevices(const std::vector<TestDevice>& devices) {
    std::vector<Listing> list;
    for (std::atomic<bool>& lost : testDeviceLost)
        lost.store(false);
    for (std::size_t i = 0; i < kSlots; ++i)
        testDeviceLoading[i].store(i < devices.size() && devices[i].loads);
    for (const TestDevice& device : devices) {
        bool fails = device.failsToOpen;
        const auto id = static_cast<UINT>(list.size());
        list.push_back({device.name, MOD_MIDIPORT, [fails, id]() -> std::unique_ptr<OpenDevice> {
                            if (fails) return nullptr;
                            return std::make_unique<NullDevice>(id);
                        }});
    }
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    SetList(t, std::move(list));
}

void LoseTestMidiDevice(UINT deviceId) {
    if (deviceId < kSlots) testDeviceLost[deviceId].store(true);
}

void FinishTestDeviceLoading(UINT deviceId) {
    if (deviceId < kSlots) testDeviceLoading[deviceId].store(false);
}

void SetMidiSendObserver(MidiSendObserver observer, void* context) {
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    auto next = observer ? std::make_unique<Observer>(Observer{observer, context}) : nullptr;
    t.observer.store(next.get());
    // A send that read the old observer is still in flight on its slot;
    // once every slot has been idle, the old observer is called no more.
    for (Slot& slot : t.slots)
        WaitUntilIdle(slot);
    t.observerStorage = std::move(next);
}

std::string MidiOutOpenError() {
    return openFailure;
}

std::vector<std::string> MidiOutWriteFailures() {
    std::lock_guard lock(writeFailuresMutex);
    return writeFailures;
}

namespace devices {

void ReportOpenFailure(const std::string& reason) {
    if (!openFailure.empty()) openFailure += "; ";
    openFailure += reason;
}

void ReportWriteFailure(const std::string& reason) {
    std::fprintf(stderr, "MIDI device: %s\n", reason.c_str());
    std::lock_guard lock(writeFailuresMutex);
    writeFailures.push_back(reason);
}

} // namespace devices

bool MidiOutLost(HMIDIOUT handle) {
    return AskDevice(handle, false, [](OpenDevice& d) { return d.lost(); });
}

std::string MidiOutLostReason(HMIDIOUT handle) {
    return AskDevice(handle, std::string(),
                     [](OpenDevice& d) { return d.lost() ? d.lostReason() : std::string(); });
}

// Why `path` cannot be read as a SoundFont (SF2 or SF3: a RIFF file of form
// "sfbk" whose size field covers the file exactly); empty when it can.
std::string SoundFontFileProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    unsigned char head[12] = {};
    std::string problem;
    if (::fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        problem = "is a folder";
    else if (!S_ISREG(st.st_mode))
        problem = "is not a regular file";
    else if (::read(fd, head, sizeof head) != static_cast<ssize_t>(sizeof head) ||
             std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0)
        problem = "is not a SoundFont (SF2 or SF3)";
    ::close(fd);
    if (!problem.empty()) return problem;
    std::uint64_t declared = 8;
    for (int i = 0; i < 4; ++i)
        declared += std::uint64_t{head[4 + i]} << (8 * i);
    if (declared != static_cast<std::uint64_t>(st.st_size))
        return "is not a whole SoundFont (its header gives " + std::to_string(declared) +
               " bytes, the file has " + std::to_string(st.st_size) + ")";
    return {};
}

bool MidiOutLoading(HMIDIOUT handle) {
    return AskDevice(handle, false, [](OpenDevice& d) { return d.loading(); });
}

std::string MidiOutTakeProblem(HMIDIOUT handle) {
    return AskDevice(handle, std::string(), [](OpenDevice& d) { return d.takeProblem(); });
}

void RenderSynthAudio(DWORD untilMs) {
    Table& t = DeviceTable();
    std::lock_guard lock(t.mutex);
    for (Slot& slot : t.slots)
        if (slot.handle.load() != 0) slot.device->renderUntil(untilMs);
}

} // namespace platform
