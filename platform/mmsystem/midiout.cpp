// MIDI output devices: a fixed table of handles in front of the devices.
// First version: test devices and the send observer only; the synth, the
// recorder and the system ports follow.
#include "platform/mmsystem/mmsystem.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Shared state behind all the functions here. The mutex guards the device list and the claiming of
// slots; the slots and the observer are atomics, so sending and closing take no lock.
struct Registry {
    std::mutex mutex;
    std::vector<platform::TestDevice> devices;
    std::atomic<platform::MidiSendObserver> observer{nullptr};
    std::atomic<void*> observerContext{nullptr};
    static constexpr int kSlots = 64;
    std::atomic<int> slotDevice[kSlots]; // device number + 1, 0 = free
    // Stores 0 in every slot, since open and close read 0 as free.
    Registry() {
        for (auto& s : slotDevice)
            s.store(0);
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

// Maps handles 1 to 64 to slots 0 to 63; a null handle or 65 gives -1.
int slotOf(HMIDIOUT handle) {
    auto v = reinterpret_cast<std::uintptr_t>(handle);
    if (v == 0 || v > Registry::kSlots) return -1;
    return static_cast<int>(v - 1);
}

} // namespace

UINT midiOutGetNumDevs() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<UINT>(r.devices.size());
}

MMRESULT midiOutGetDevCaps(UINT deviceId, MIDIOUTCAPS* caps, UINT capsSize) {
    if (!caps || capsSize < sizeof(MIDIOUTCAPS)) return MMSYSERR_INVALPARAM;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (deviceId >= r.devices.size()) return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof(MIDIOUTCAPS));
    // Copies at most 63 bytes, so the last byte keeps the zero from memset and a longer name is
    // cut but still terminated.
    std::strncpy(caps->szPname, r.devices[deviceId].name.c_str(), MAXPNAMELEN - 1);
    caps->wTechnology = MOD_MIDIPORT;
    caps->wChannelMask = 0xFFFF;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, DWORD_PTR, DWORD_PTR, DWORD) {
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (deviceId >= r.devices.size()) return MMSYSERR_BADDEVICEID;
    if (r.devices[deviceId].failsToOpen) return MMSYSERR_ERROR;
    // Takes the lowest free slot. The load and the store are separate steps, so the mutex is what
    // keeps two opens from claiming the same one.
    for (int i = 0; i < Registry::kSlots; ++i) {
        if (r.slotDevice[i].load() == 0) {
            // Device 0 is stored as 1, which keeps it distinct from a free slot.
            r.slotDevice[i].store(static_cast<int>(deviceId) + 1);
            *handle = reinterpret_cast<HMIDIOUT>(static_cast<std::uintptr_t>(i + 1));
            return MMSYSERR_NOERROR;
        }
    }
    // Reached only when all 64 slots are taken; a device that is already open can be opened again
    // in another slot.
    return MMSYSERR_ALLOCATED;
}

MMRESULT midiOutClose(HMIDIOUT handle) {
    int slot = slotOf(handle);
    if (slot < 0) return MMSYSERR_INVALHANDLE;
    auto& r = registry();
    // The exchange clears and tests in one step, so of two closes racing on a handle only one
    // succeeds.
    return r.slotDevice[slot].exchange(0) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message) {
    int slot = slotOf(handle);
    if (slot < 0) return MMSYSERR_INVALHANDLE;
    auto& r = registry();
    int dev = r.slotDevice[slot].load();
    if (dev == 0) return MMSYSERR_INVALHANDLE;
    // Loaded once, so the pointer tested is the one called. The message is passed on unchanged,
    // and without an observer the send still succeeds.
    if (auto obs = r.observer.load())
        obs(r.observerContext.load(), static_cast<UINT>(dev - 1), message);
    return MMSYSERR_NOERROR;
}

namespace platform {

DeviceSettings ReadDeviceSettings(const char*) {
    return DeviceSettings{};
}

void ConfigureMidiDevices(const DeviceSettings&) {}

void UseTestMidiDevices(const std::vector<TestDevice>& devices) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Only the list changes; occupied slots keep their device numbers, which sends report without
    // consulting the list.
    r.devices = devices;
}

void SetMidiSendObserver(MidiSendObserver observer, void* context) {
    auto& r = registry();
    // Stored before the function because a send loads them in the opposite order.
    r.observerContext.store(context);
    r.observer.store(observer);
}

void RenderSynthAudio(DWORD) {}

} // namespace platform
