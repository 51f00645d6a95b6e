// A song event as it goes out on its track: the track's channel, patch,
// volume and pan overrides applied, sent to each of the track's ports. Used by
// the engine for every event and by the chase after a seek.
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "shared/records.h"
#include "shared/short_message.h"

// The packed short message for `event` of `track`.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
inline DWORD trackMessage(const TrackRecord& track, const SeqEvent& event) {
    const BYTE channel = loadShared(track.channelChanges) == 0
                             ? static_cast<BYTE>((loadShared(track.channel) - 1) & 0x0F)
                             : static_cast<BYTE>(event.status & 0x0F);
    const BYTE type = event.status & 0xF0;
    BYTE data1 = event.data1;
    BYTE data2 = event.data2;
    if (type == kProgramChange && loadShared(track.patchChanges) < 0)
        data1 = loadShared(track.patch);
    if (type == kControlChange && data1 == kControllerVolume && loadShared(track.volumeChanges) < 0)
        data2 = loadShared(track.volume);
    if (type == kControlChange && data1 == kControllerPan && loadShared(track.panChanges) < 0)
        data2 = loadShared(track.pan);
    return channelMessage(type, channel, data1, data2);
}

// Sends `message` to each of the track's ports; a muted track has none.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
inline void sendToTrackPorts(const TrackRecord& track, DWORD message) {
    int portCount = loadShared(track.portCount);
    if (portCount > kMaxPorts) portCount = kMaxPorts;
    for (int k = 0; k < portCount; ++k)
        midiOutShortMsg(loadShared(track.ports[k]), message);
}
