// quarn-play's MIDI output devices: the profile's device settings, the
// devices the command line names, opening them and saying what else there is.
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "tools/quarn-play/options.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quarnplay {

// The name of device `id`; empty when it has none.
std::string deviceName(UINT id);

// One line per device, "<indent><number>: <name>".
void listDevices(std::FILE* out, const char* indent);

// Builds the device mask: the devices --device names (default: device 0)
// and the recorder with --record (alone when no --device is given); for
// --render the built-in synth alone. False, after saying why, when a device
// is unknown or missing.
bool selectDevices(const Options& o, DWORD& mask);

// Checks the files the devices of `mask` will read or write: the synth's
// SoundFont and its WAV file, the recorder's file. False, after naming the
// file and the reason, when one cannot be used; nothing is left changed.
bool checkDeviceFiles(const platform::DeviceSettings& settings, DWORD mask);

// Opens the selected devices; -1 when all opened, else the exit status.
// When one fails, says which and what else there is; for the built-in synth
// playing live (no sound card, no sound server) it suggests a render to a
// file. A render that cannot start is not a missing device: status 1.
int openDevices();

// The profile's device settings. A profile that is not a regular readable
// file is not read (a FIFO would block); a byte order mark that hides a
// section and a SynthGain that is not a number get one warning line each.
platform::DeviceSettings readSettings(const std::string& path);

} // namespace quarnplay
