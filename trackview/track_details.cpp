/*
 * Turns the selected track's record into the texts and scrollbar positions of the detail controls.
 * ShowTrackDetails drives the rest and reads the record's shared fields through loadShared. The
 * texts, apart from the fixed start ones, pass through the one rowBuffer, so each must reach its
 * control before the next is formatted.
 */
#include "trackview/track_details.h"

#include "shared/short_message.h"
#include "song/song_header.h"
#include "trackview/patch_text.h"
#include "trackview/track_list.h"
#include "transport/ports.h"
#include "window_state/controls.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStartVolume = 126;
constexpr int kStartPan = 63;

void showVolume(int volume) {
    std::snprintf(rowBuffer, sizeof rowBuffer, "Vol: %d", volume);
    SetWindowText(volumeText, rowBuffer);
    // The scrollbar stands one above the value: volume 126 is position 127.
    SetScrollPos(volumeScroll, SB_CTL, volume + 1, TRUE);
}

void showPan(int pan) {
    std::snprintf(rowBuffer, sizeof rowBuffer, "Pan: %d", pan);
    SetWindowText(panText, rowBuffer);
    SetScrollPos(panScroll, SB_CTL, pan + 1, TRUE);
}

} // namespace

void formatTrackPortSummary(const TrackRecord& track, char* out, std::size_t size) {
    std::size_t at = 0;
    auto append = [&](const char* text) {
        const int n = std::snprintf(out + at, size - at, "%s", text);
        // snprintf returns the uncut length, so the minimum keeps `at` on the terminator. With
        // size 10, "  Port: " leaves it at 8 and "None" would give 12, but it stops at 9.
        if (n > 0) at = std::min(size - 1, at + static_cast<std::size_t>(n));
    };
    // Must come before the first append, where size - 1 would wrap around at 0.
    if (size == 0) return;
    out[0] = '\0';
    append("  Port: ");
    const int count = loadShared(track.portCount);
    if (count <= 0) {
        append("None");
        return;
    }
    const int devices = std::min<int>(loadShared(midiPorts.deviceCount), kMaxPorts);
    bool listed = false;
    for (int k = 0; k < count && k < kMaxPorts; ++k) {
        const HMIDIOUT entry = loadShared(track.ports[k]);
        // A device that did not open (handle 0) plays nothing: not listed.
        if (!entry) continue;
        for (int i = 0; i < devices; ++i) {
            if (loadShared(midiPorts.handles[i]) != entry) continue;
            char number[16];
            std::snprintf(number, sizeof number, "%d, ", i);
            append(number);
            listed = true;
            break;
        }
    }
    // Also reached when the track has ports but none matches a device's handle.
    if (!listed) append("None");
}

void showPortSummary(const char* summary) {
    SetWindowText(portCombo, summary);
    // The insert pushes the old summary down to item 1, which the delete then removes, so the
    // items after it keep their places.
    SendMessage(portCombo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(summary));
    SendMessage(portCombo, CB_DELETESTRING, 1, 0);
    SendMessage(portCombo, CB_SETCURSEL, 0, 0);
}

void showPatchText(const TrackRecord& track) {
    const int patch = loadShared(track.patch);
    // Tested before the patch, so a drum track without a program still shows "  Drums".
    if (loadShared(track.channel) == kDrumChannel) {
        std::snprintf(rowBuffer, sizeof rowBuffer, "  Drums");
    } else if (patch == 0xFF) {
        std::snprintf(rowBuffer, sizeof rowBuffer, "  No Sound");
    } else {
        char name[100];
        patchNameOf(patch, name, sizeof name);
        formatPatchLabel(patch, name, rowBuffer, sizeof rowBuffer);
    }
    SetWindowText(patchCombo, rowBuffer);
}

void ShowTrackDetails() {
    const int s = selectedTrack();
    if (s < 0) {
        // No track to show: the start texts, so that nothing of an earlier
        // song stays in view.
        SetWindowText(patchCombo, "  No Sound");
        SetWindowText(channelCombo, "  No Channel");
        showVolume(kStartVolume);
        showPan(kStartPan);
        return;
    }
    // A row of 0 or more from selectedTrack means that the header and table exist and the index is
    // in range.
    const TrackRecord& track = songHeader->trackTable[s];
    const int channel = loadShared(track.channel);
    showPatchText(track);

    // Track 0 shows no channel whatever its record holds; on the others 0 means none.
    if (s != 0 && channel != 0)
        std::snprintf(rowBuffer, sizeof rowBuffer, "  Chn: %3d", channel);
    else
        std::snprintf(rowBuffer, sizeof rowBuffer, "  No Channel");
    SetWindowText(channelCombo, rowBuffer);

    formatTrackPortSummary(track, rowBuffer, sizeof rowBuffer);
    showPortSummary(rowBuffer);

    showVolume(loadShared(track.volume));
    showPan(loadShared(track.pan));
}
