// The MIDI output devices as the tests look them up.
#pragma once

#include "platform/mmsystem/mmsystem.h"

#include <string>

namespace testsupport {

// The device's name, or "" when it has none (no such device).
std::string deviceName(UINT device);
// Index of the first device whose name starts with `prefix`, or -1.
int findDevice(const std::string& prefix);

} // namespace testsupport
