// The device library, libquarn_devices.so: the devices that need FluidSynth,
// RtMidi and ALSA (the built-in synth and the system's MIDI ports). The
// platform library loads it beside itself on the first enumeration of
// devices, so that programs that never list devices do not load those
// libraries. Its entry points have C names, to be found with dlsym.
#pragma once

#include "platform/mmsystem/devices/device.h"

#include <type_traits>

namespace platform::devices {

// Appends the listings of one kind of device for the settings.
using ListFunction = void (*)(const DeviceSettings& settings, std::vector<Listing>& list);

constexpr const char* kDeviceLibraryName = "libquarn_devices.so";
constexpr const char* kListSynthEntry = "QuarnListSynth";
constexpr const char* kListSystemPortsEntry = "QuarnListSystemPorts";

// In the platform library: the device library's entry points, loaded on the
// first call. Both are null when it cannot be loaded; one line on stderr then
// says why. The library is never unloaded, as its devices may stay open until
// the process exits.
struct DeviceLibrary {
    ListFunction listSynth = nullptr;
    ListFunction listSystemPorts = nullptr;
};
const DeviceLibrary& LoadDeviceLibrary();

} // namespace platform::devices

#define QUARN_DEVICE_ENTRY extern "C" __attribute__((visibility("default")))

// The built-in synth, when a SoundFont is found.
QUARN_DEVICE_ENTRY void QuarnListSynth(const platform::DeviceSettings& settings,
                                       std::vector<platform::devices::Listing>& list);
// The system's MIDI output ports through RtMidi, for the API of the settings.
QUARN_DEVICE_ENTRY void QuarnListSystemPorts(const platform::DeviceSettings& settings,
                                             std::vector<platform::devices::Listing>& list);

static_assert(std::is_same_v<decltype(&QuarnListSynth), platform::devices::ListFunction>);
static_assert(std::is_same_v<decltype(&QuarnListSystemPorts), platform::devices::ListFunction>);
