// Sending one message to every open port of the port table; used by the
// engine (MIDI clock) and the transport (Start, Stop, Continue).
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "shared/records.h"

// REALTIME: runs on the timer thread for MIDI clock; never allocates, locks, waits or does I/O.
inline void sendToOpenPorts(const PortTable& ports, DWORD message) {
    int count = loadShared(ports.deviceCount);
    if (count > kMaxPorts) count = kMaxPorts;
    for (int i = 0; i < count; ++i) {
        HMIDIOUT handle = loadShared(ports.handles[i]);
        if (handle) midiOutShortMsg(handle, message);
    }
}
