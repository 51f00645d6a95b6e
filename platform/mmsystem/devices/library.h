// The device library, libquarn_devices.so: the devices that need FluidSynth,
// RtMidi, ALSA or JACK (the built-in synth, the system's ALSA MIDI ports and
// the JACK MIDI ports). The platform library loads it beside itself on the
// first enumeration of devices, so that programs that never list devices do
// not load those libraries. Each of its devices lists itself through an entry
// point with a C name (declared in the device's own header), found with dlsym.
#pragma once

#include "platform/mmsystem/devices/device.h"

namespace platform::devices {

// Appends the listings of one kind of device for the settings.
using ListFunction = void (*)(const DeviceSettings& settings, std::vector<Listing>& list);

constexpr const char* kDeviceLibraryName = "libquarn_devices.so";
constexpr const char* kListSynthEntry = "QuarnListSynth";
constexpr const char* kListSystemPortsEntry = "QuarnListSystemPorts";
constexpr const char* kListJackPortsEntry = "QuarnListJackPorts";

// In the platform library: the device library's entry points, loaded on the
// first call. All are null when it cannot be loaded; one line on stderr then
// says why. The library is never unloaded, as its devices may stay open until
// the process exits.
struct DeviceLibrary {
    ListFunction listSynth = nullptr;
    ListFunction listSystemPorts = nullptr;
    ListFunction listJackPorts = nullptr;
};
const DeviceLibrary& LoadDeviceLibrary();

} // namespace platform::devices

// An entry point of the device library.
#define QUARN_DEVICE_ENTRY extern "C" __attribute__((visibility("default")))
