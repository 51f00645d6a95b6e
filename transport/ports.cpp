/*
 * Keeps the port table in step with the selected devices and copies the open handles into the
 * loaded song's tracks. Opening closes what was open, turns the mask into enabled flags, opens the
 * devices one by one and then arms the loading watch. Tracks hold handles of their own, so after a
 * new opening they need assignTrackPorts, whereas DropLostPorts corrects the tracks itself.
 */
#include "transport/ports.h"

#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "song/song_header.h"
#include "transport/panic.h"
#include "transport/port_loading.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

PortTable midiPorts{};
DWORD portSelection = 0;

namespace {

// The value is read as text first, because the integer read alone cannot tell a missing key from a
// stored 0. A missing or empty key falls back to portSelection; a stored 0 selects no device.
DWORD storedSelection() {
    char value[32] = {};
    GetPrivateProfileString("Config", "MidiOutPorts", "", value, sizeof value, profilePath.c_str());
    if (value[0] == '\0') return portSelection;
    return GetPrivateProfileInt("Config", "MidiOutPorts", 0, profilePath.c_str());
}

} // namespace

int OpenPorts() {
    return OpenPortsOf(storedSelection());
}

int OpenPortsOf(DWORD mask, int alreadyNamed) {
    // The old handles go first, while deviceCount still holds the count ClosePorts uses as its
    // loop limit.
    ClosePorts();
    // Bit i becomes the flag of device i: mask 5 (binary 101) enables devices 0 and 2 and clears
    // the rest.
    for (int i = 0; i < kMaxPorts; ++i)
        storeShared(midiPorts.enabled[i], (mask >> i) & 1);

    UINT devices = midiOutGetNumDevs();
    if (devices > kMaxPorts) {
        showTransportMessage(nullptr, "This Version (V1.0) supports\nonly 16 Midi-Out Devices.",
                             "Wm_Create", MB_OK | MB_ICONEXCLAMATION);
        devices = kMaxPorts;
    }
    storeShared(midiPorts.deviceCount, devices);

    // A device that does not open counts as not selected (in memory; the
    // stored selection stays), and the others play on.
    int result = 1;
    for (UINT i = 0; i < devices; ++i) {
        if (!midiPorts.enabled[i]) continue;
        HMIDIOUT handle = nullptr;
        if (midiOutOpen(&handle, i, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR && handle) {
            storeShared(midiPorts.handles[i], handle);
            continue;
        }
        const std::string reason = platform::MidiOutOpenError();
        storeShared(midiPorts.enabled[i], 0);
        // `result` is still 1 only at the first failure, so playback is stopped once however many
        // devices fail.
        if (result == 1) StopPlayback();
        result = 0;
        // The device is already disabled and the result 0 by now; only the message is skipped. The
        // default -1 matches no device.
        if (static_cast<int>(i) == alreadyNamed) continue;
        MIDIOUTCAPS caps{};
        midiOutGetDevCaps(i, &caps, sizeof caps);
        char text[32 + MAXPNAMELEN];
        std::snprintf(text, sizeof text, "opening Port %d: %s", static_cast<int>(i), caps.szPname);
        const std::string message = std::string(text) + "\n" + reason;
        showTransportMessage(nullptr, message.c_str(), "ERROR", MB_OK | MB_ICONEXCLAMATION);
    }
    watchLoadingPorts();
    return result;
}

bool PortInUse(int device) {
    if (device < 0 || device >= kMaxPorts || !loadShared(midiPorts.enabled[device])) return false;
    const HMIDIOUT handle = loadShared(midiPorts.handles[device]);
    return handle && !platform::MidiOutLost(handle);
}

void ClosePorts() {
    // Must come before the loop, since the notes can only be silenced through handles that are
    // still open.
    AllNotesOff();
    for (int i = 0; i < midiPorts.deviceCount && i < kMaxPorts; ++i) {
        HMIDIOUT handle = midiPorts.handles[i];
        if (!handle) continue;
        storeShared(midiPorts.handles[i], nullptr);
        midiOutClose(handle);
    }
}

void assignTrackPorts() {
    if (!songHeader || !songHeader->trackTable) return;
    // In-use handles are packed to the front and the rest stay null: with devices 0 and 3 in use,
    // each track gets them in slots 0 and 1, a count of 2 and null in the other slots, which also
    // wipes handles from an earlier opening.
    HMIDIOUT selected[kMaxPorts] = {};
    int count = 0;
    for (int p = 0; p < midiPorts.deviceCount && p < kMaxPorts; ++p)
        if (PortInUse(p)) selected[count++] = midiPorts.handles[p];
    for (int t = 0; t < songHeader->trackCount; ++t) {
        TrackRecord& track = songHeader->trackTable[t];
        for (int k = 0; k < kMaxPorts; ++k)
            storeShared(track.ports[k], selected[k]);
        storeShared(track.portCount, count);
    }
}

DWORD DropLostPorts() {
    DWORD lost = 0;
    HMIDIOUT gone[kMaxPorts] = {};
    const int devices = std::min<int>(loadShared(midiPorts.deviceCount), kMaxPorts);
    for (int i = 0; i < devices; ++i) {
        const HMIDIOUT handle = loadShared(midiPorts.handles[i]);
        if (!loadShared(midiPorts.enabled[i]) || !handle || !platform::MidiOutLost(handle))
            continue;
        storeShared(midiPorts.enabled[i], 0);
        storeShared(midiPorts.handles[i], nullptr);
        midiOutClose(handle);
        gone[i] = handle;
        lost |= DWORD{1} << i;
    }
    if (!lost || !songHeader || !songHeader->trackTable) return lost;
    // Each track keeps its other ports, in their order.
    for (int t = 0; t < songHeader->trackCount; ++t) {
        TrackRecord& track = songHeader->trackTable[t];
        const int count = std::min<int>(loadShared(track.portCount), kMaxPorts);
        // Slots are compacted in place: ports A, B, C with B gone become A, C, null and a count of
        // 2. `kept` cannot overtake `k`, so no unread slot is overwritten.
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            const HMIDIOUT port = loadShared(track.ports[k]);
            // Unused entries of `gone` are null, so a null port would match them; the second test
            // keeps such a slot as it is.
            if (std::find(std::begin(gone), std::end(gone), port) == std::end(gone) || !port)
                storeShared(track.ports[kept++], port);
        }
        for (int k = kept; k < count; ++k)
            storeShared(track.ports[k], HMIDIOUT{nullptr});
        storeShared(track.portCount, kept);
    }
    return lost;
}

void AssignPortsToTracks() {
    assignTrackPorts();
    if (transportScreen().tracksChanged) transportScreen().tracksChanged();
}
