// The recorder: writes every message it is sent, with its time, to a
// Standard MIDI File. Part of the platform library (it needs no other
// library), listed after the built-in synth.
#pragma once

#include "platform/mmsystem/devices/device.h"

#include <vector>

namespace platform::devices {

void ListRecorder(const DeviceSettings& settings, std::vector<Listing>& list);

} // namespace platform::devices
