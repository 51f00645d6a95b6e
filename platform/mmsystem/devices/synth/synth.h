// The built-in synth: FluidSynth with a General MIDI SoundFont, to the audio
// output or rendered offline to a WAV file. In the device library.
#pragma once

#include "platform/mmsystem/devices/library.h"

#include <vector>

// Lists the synth when a SoundFont is found.
QUARN_DEVICE_ENTRY void QuarnListSynth(const platform::DeviceSettings& settings,
                                       std::vector<platform::devices::Listing>& list);
