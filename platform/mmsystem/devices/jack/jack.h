// JACK MIDI output through libjack: every MIDI input port of another JACK
// client is a device; opening it connects an output port of our own to it.
// In the device library.
#pragma once

#include "platform/mmsystem/devices/library.h"

#include <vector>

// Lists the JACK MIDI input ports of the running server (none when no server
// runs; the server is never started for this).
QUARN_DEVICE_ENTRY void QuarnListJackPorts(const platform::DeviceSettings& settings,
                                           std::vector<platform::devices::Listing>& list);
