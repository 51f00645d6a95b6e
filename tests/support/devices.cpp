/*
 * Finds MIDI output devices by name, asking each index in turn; an empty prefix matches device 0
 * if there is one.
 */
#include "support/devices.h"

namespace testsupport {

std::string deviceName(UINT device) {
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
    return caps.szPname;
}

int findDevice(const std::string& prefix) {
    for (UINT i = 0; i < midiOutGetNumDevs(); ++i)
        if (deviceName(i).rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

} // namespace testsupport
