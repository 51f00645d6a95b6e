// JACK MIDI output through libjack: every MIDI input port of another JACK
// client is a device; opening it connects an output port of our own to it.
#pragma once

#include "platform/mmsystem/devices/device.h"

#include <string>
#include <vector>

namespace platform::devices {

// Appends the JACK MIDI input ports of the running server (none when no
// server runs; the server is never started for this).
void ListJackPorts(std::vector<Listing>& list);

// The JACK client name of this process ("Quarn-<pid>"); its own ports are
// never listed.
std::string JackClientName();

} // namespace platform::devices
