// The system's MIDI output ports: the ALSA sequencer's, through RtMidi. In
// the device library.
#pragma once

#include "platform/mmsystem/devices/library.h"

#include <vector>

// Lists the ALSA sequencer's writable ports of other clients (none without
// the sequencer device).
QUARN_DEVICE_ENTRY void QuarnListSystemPorts(const platform::DeviceSettings& settings,
                                             std::vector<platform::devices::Listing>& list);
