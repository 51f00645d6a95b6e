#include "transport/panic.h"

#include "platform/mmsystem/mmsystem.h"
#include "shared/short_message.h"
#include "song/song_header.h"
#include "transport/ports.h"

namespace {

// Sends to every selected device, open or not: a device that did not open
// has handle 0 and the send does nothing.
void sendToSelected(DWORD message) {
    for (int i = 0; i < midiPorts.deviceCount && i < kMaxPorts; ++i)
        if (midiPorts.enabled[i]) midiOutShortMsg(loadShared(midiPorts.handles[i]), message);
}

} // namespace

void AllNotesOff() {
    for (int channel = 0; channel < 16; ++channel) {
        sendToSelected(channelMessage(kControlChange, channel, kControllerAllNotesOff));
        sendToSelected(channelMessage(kControlChange, channel, kControllerResetAll));
    }
}

void TrackNotesOff(int trackIndex, HMIDIOUT handle) {
    if (!songHeader || !songHeader->trackTable || trackIndex < 0 ||
        trackIndex >= songHeader->trackCount)
        return;
    BYTE channel = loadShared(songHeader->trackTable[trackIndex].channel);
    if (channel == 0) return;
    midiOutShortMsg(handle, channelMessage(kControlChange, channel - 1, kControllerAllNotesOff));
}

void ResetLastPatches() {
    // A load that failed after reading the header leaves its track table but
    // no event list: that is no loaded song.
    if (!songHeader || !songHeader->eventList || !songHeader->trackTable) return;
    for (int t = 1; t < songHeader->trackCount; ++t) {
        const TrackRecord& track = songHeader->trackTable[t];
        BYTE patch = loadShared(track.patch);
        BYTE channel = loadShared(track.channel);
        if (patch > 127 || channel == kDrumChannel || channel == 0) continue;
        sendToSelected(channelMessage(kProgramChange, channel - 1, patch));
    }
}
