// quarn-play's MIDI output devices: the profile's device settings, the
// devices the command line names, opening them and saying what else there is.
#pragma once

#include "platform/mmsystem/mmsystem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quarnplay {

// The name of device `id`; empty when it has none.
std::string deviceName(UINT id);

// One line per device, "<indent><number>: <name>".
void listDevices(std::FILE* out, const char* indent);

// Builds the device mask from --device arguments; false on an unknown device.
bool selectDevices(const std::vector<std::string>& wanted, DWORD& mask);

// Opens the selected devices. When one fails, says which and what else
// there is; for the built-in synth (no sound card, no sound server) it
// suggests a render to a file.
bool openDevices();

// The profile's device settings. A profile that is not a regular readable
// file is not read (a FIFO would block); a byte order mark that hides a
// section and a SynthGain that is not a number get one warning line each.
platform::DeviceSettings readSettings(const std::string& path);

} // namespace quarnplay
