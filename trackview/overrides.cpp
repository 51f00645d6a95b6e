#include "trackview/overrides.h"

#include "shared/port_send.h"
#include "shared/short_message.h"
#include "song/song_header.h"
#include "trackview/track_details.h"
#include "trackview/track_list.h"
#include "transport/chase.h"
#include "transport/panic.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "window_state/controls.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kPortSummarySize = 100;
constexpr int kMuteItem = 1;
constexpr int kFirstDeviceItem = 2;
constexpr int kScrollMin = 1;
constexpr int kScrollMax = 128;

bool haveTracks() {
    return songHeader && songHeader->trackTable && songHeader->trackCount > 0;
}

TrackRecord& trackAt(int index) {
    return songHeader->trackTable[index];
}

bool firstRowSelected() {
    return SendMessage(trackList, LB_GETCURSEL, 0, 0) == 0;
}

void enableRetake(bool enable) {
    EnableMenuItem(GetMenu(mainWindow), CMD_RETAKE_VALUES,
                   MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// Marks an override of a value the song sets: a positive count turns
// negative, and the engine then replaces the song's values by the track's.
void markOverride(std::int16_t& changes) {
    const std::int16_t count = loadShared(changes);
    if (count > 0) storeShared(changes, -count);
}

// Takes an override back; true when there was one.
bool unmarkOverride(std::int16_t& changes) {
    const std::int16_t count = loadShared(changes);
    if (count >= 0) return false;
    storeShared(changes, -count);
    return true;
}

// --- Volume and pan ---

struct ControllerView {
    HWND scroll;
    HWND label;
    const char* format;
    BYTE controller;
    std::uint8_t TrackRecord::*value;
    std::int16_t TrackRecord::*changes;
};

ControllerView volumeView() {
    return {volumeScroll,      volumeText,           "Vol: %d",
            kControllerVolume, &TrackRecord::volume, &TrackRecord::volumeChanges};
}

ControllerView panView() {
    return {panScroll,      panText,           "Pan: %d",
            kControllerPan, &TrackRecord::pan, &TrackRecord::panChanges};
}

void showControllerValue(const ControllerView& view, int value) {
    std::snprintf(rowBuffer, sizeof rowBuffer, view.format, value);
    SetWindowText(view.label, rowBuffer);
    SetScrollPos(view.scroll, SB_CTL, value + 1, TRUE);
}

void applyController(const ControllerView& view, int position) {
    const int value = position - 1;
    const int s = selectedTrack();
    if (s <= 0 || value < 0 || value > 127) return;
    TrackRecord& track = trackAt(s);
    const int channel = loadShared(track.channel);
    if (channel == 0) return;
    sendToOpenPorts(midiPorts, channelMessage(kControlChange, channel - 1, view.controller,
                                              static_cast<BYTE>(value)));
    // The value first, then the mark: the engine never sends the old value
    // as the user's.
    storeShared(track.*view.value, value);
    markOverride(track.*view.changes);
    FormatTrackRow(s, true);
    enableRetake(true);
}

void controllerScrolled(const ControllerView& view, UINT code, LPARAM lParam) {
    if (firstRowSelected()) return;
    int p = ScrollStep(view.scroll, code, lParam, kScrollMin, kScrollMax);
    if (p != 0 && code == SB_THUMBTRACK)
        p = std::clamp<int>(LOWORD(static_cast<std::uintptr_t>(lParam)), kScrollMin, kScrollMax);
    if (p == 0) return;
    showControllerValue(view, p - 1);
    if (code == SB_ENDSCROLL) applyController(view, p);
}

void showPlayedController(const ControllerView& view, int track, int value) {
    if (!haveTracks() || track < 0 || track >= songHeader->trackCount) return;
    TrackRecord& t = trackAt(track);
    // While the user's value rules, a notification still in the queue from
    // before the change must not bring the song's value back.
    if (loadShared(t.*view.changes) < 0) return;
    if (value == loadShared(t.*view.value)) return;
    storeShared(t.*view.value, value);
    if (selectedTrack() == track) showControllerValue(view, value);
}

// --- Ports ---

// The track's output handles as the port chooser edits them: the entries
// of a device that did not open (handle 0) play nowhere and are left out,
// so that they can never cut the list short.
struct PortList {
    HMIDIOUT entries[kMaxPorts] = {};
    int count = 0;
};

PortList portsOf(const TrackRecord& track) {
    PortList list;
    const int count = loadShared(track.portCount);
    for (int k = 0; k < count && k < kMaxPorts; ++k) {
        HMIDIOUT entry = loadShared(track.ports[k]);
        if (entry) list.entries[list.count++] = entry;
    }
    return list;
}

// Writes the list into the track, the places after it 0. A shorter list
// takes effect before its entries move, so the engine never sends to a
// place that is being cleared.
void storePorts(TrackRecord& track, const PortList& list) {
    if (list.count < loadShared(track.portCount)) storeShared(track.portCount, list.count);
    for (int k = 0; k < kMaxPorts; ++k)
        storeShared(track.ports[k], k < list.count ? list.entries[k] : nullptr);
    storeShared(track.portCount, list.count);
}

// The place of `handle` in the list, or -1.
int placeOf(const PortList& list, HMIDIOUT handle) {
    for (int k = 0; k < list.count; ++k)
        if (list.entries[k] == handle) return k;
    return -1;
}

void removePort(PortList& list, int place) {
    for (int k = place; k + 1 < list.count; ++k)
        list.entries[k] = list.entries[k + 1];
    list.entries[--list.count] = nullptr;
}

// Adds `handle` so that a list in ascending order of handle value stays so:
// wherever an entry is greater than the handle in hand, the handle takes its
// place and the entry is carried on; the last one goes to the end.
void addPort(PortList& list, HMIDIOUT handle) {
    if (list.count >= kMaxPorts) return;
    auto value = [](HMIDIOUT h) { return reinterpret_cast<std::uintptr_t>(h); };
    for (int k = 0; k < list.count; ++k)
        if (value(list.entries[k]) > value(handle)) std::swap(list.entries[k], handle);
    list.entries[list.count++] = handle;
}

void muteAllTracks() {
    for (int t = 0; t < songHeader->trackCount; ++t)
        storePorts(trackAt(t), PortList{});
    AllNotesOff();
    RefreshTrackList();
}

void muteTrack(int s) {
    TrackRecord& track = trackAt(s);
    const PortList before = portsOf(track);
    storePorts(track, PortList{});
    for (int k = 0; k < before.count; ++k)
        TrackNotesOff(s, before.entries[k]);
    FormatTrackRow(s, true);
}

// The device number an item of the chooser shows (" %d: %s"), or -1.
int deviceOfItem(int item) {
    char text[kRowBufferSize] = {};
    if (SendMessage(portCombo, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0) >=
        static_cast<LRESULT>(sizeof text))
        return -1;
    if (SendMessage(portCombo, CB_GETLBTEXT, static_cast<WPARAM>(item),
                    reinterpret_cast<LPARAM>(text)) == CB_ERR)
        return -1;
    char* end = nullptr;
    const long device = std::strtol(text, &end, 10);
    if (end == text || *end != ':') return -1;
    const int devices = loadShared(midiPorts.deviceCount);
    if (device < 0 || device >= devices || device >= kMaxPorts) return -1;
    return static_cast<int>(device);
}

// A device picked: the track plays to it from now on, or no longer when it
// did. With the first row the result goes to every track.
void toggleDevice(int s, int device) {
    const HMIDIOUT handle = loadShared(midiPorts.handles[device]);
    TrackRecord& track = trackAt(s);
    PortList list = portsOf(track);
    const int place = placeOf(list, handle);
    if (place >= 0) {
        removePort(list, place);
        storePorts(track, list);
        if (s == 0)
            AllNotesOff();
        else
            TrackNotesOff(s, handle);
    } else if (handle) {
        // A device that is not open would play nothing.
        addPort(list, handle);
        storePorts(track, list);
    } else {
        storePorts(track, list);
    }
    if (s != 0) {
        FormatTrackRow(s, true);
        return;
    }
    for (int t = 1; t < songHeader->trackCount; ++t)
        storePorts(trackAt(t), list);
    RefreshTrackList();
}

} // namespace

// --- Channel ---

void ChannelComboChanged(UINT code) {
    const int s = selectedTrack();
    if (s < 0) return;
    TrackRecord& track = trackAt(s);
    if (code == CBN_DROPDOWN) {
        // The list opens at the track's channel; the first track takes none.
        SendMessage(channelCombo, CB_SETCURSEL, s == 0 ? 0 : loadShared(track.channel), 0);
        return;
    }
    if (code != CBN_SELCHANGE) return;
    if (s == 0) {
        SendMessage(channelCombo, CB_SETCURSEL, 0, 0);
        return;
    }
    const LRESULT k = SendMessage(channelCombo, CB_GETCURSEL, 0, 0);
    if (k < 1 || k > 16) return;
    const int old = loadShared(track.channel);
    const bool moved = old != k || loadShared(track.channelChanges) != 0;
    storeShared(track.channel, k);
    storeShared(track.channelChanges, 0);
    if (moved && loadShared(songHeader->timerId) != 0) {
        // Notes the track holds on its old channel would never get their
        // note off, which now goes out on the new one.
        if (old != 0 && old != k) {
            const PortList ports = portsOf(track);
            for (int p = 0; p < ports.count; ++p)
                midiOutShortMsg(ports.entries[p],
                                channelMessage(kControlChange, old - 1, kControllerAllNotesOff));
        }
        // The new channel gets the track's sound: its program, controllers
        // and pitch bend as played so far, with the user's values.
        ChaseTrack(*songHeader, loadShared(songHeader->eventIndex), s);
    }
    FormatTrackRow(s, true);
}

// --- Patch ---

void PatchComboChanged(UINT code) {
    if (code != CBN_SELCHANGE) return;
    const int s = selectedTrack();
    if (s < 0) return;
    if (s == 0) {
        SendMessage(patchCombo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    const LRESULT k = SendMessage(patchCombo, CB_GETCURSEL, 0, 0);
    storeShared(trackAt(s).patch, k >= 0 && k <= 127 ? static_cast<int>(k) : 0xFF);
    ApplyPatch(s);
}

void ApplyPatch(int track) {
    if (!haveTracks() || track < 0 || track >= songHeader->trackCount) return;
    TrackRecord& t = trackAt(track);
    const int channel = loadShared(t.channel);
    const int patch = loadShared(t.patch);
    if (channel == 0 || patch > 127) return;
    sendToOpenPorts(midiPorts,
                    channelMessage(kProgramChange, channel - 1, static_cast<BYTE>(patch)));
    markOverride(t.patchChanges);
    FormatTrackRow(track, true);
    enableRetake(true);
    // The row is now selected; its chooser shows the patch as the details
    // do ("  Drums" on channel 10).
    showPatchText(t);
}

// --- Volume and pan ---

void volumeScrolled(UINT code, LPARAM lParam) {
    controllerScrolled(volumeView(), code, lParam);
}

void panScrolled(UINT code, LPARAM lParam) {
    controllerScrolled(panView(), code, lParam);
}

void ApplyVolume(int position) {
    applyController(volumeView(), position);
}

void ApplyPan(int position) {
    applyController(panView(), position);
}

// --- Ports ---

void PortComboChanged(UINT code) {
    if (code != CBN_SELCHANGE) return;
    const LRESULT k = SendMessage(portCombo, CB_GETCURSEL, 0, 0);
    const int s = selectedTrack();
    char summary[kPortSummarySize] = {};
    if (s >= 0 && k == kMuteItem) {
        if (s == 0)
            muteAllTracks();
        else
            muteTrack(s);
    } else if (s >= 0 && k >= kFirstDeviceItem) {
        const int device = deviceOfItem(static_cast<int>(k));
        if (device >= 0) toggleDevice(s, device);
    }
    if (s >= 0) {
        formatTrackPortSummary(trackAt(s), summary, sizeof summary);
    } else if (SendMessage(portCombo, CB_GETLBTEXTLEN, 0, 0) < kPortSummarySize) {
        // No track: the chooser keeps the summary of all selected devices.
        SendMessage(portCombo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(summary));
    }
    showPortSummary(summary);
}

// --- Retake ---

namespace {

// The patch, volume and pan that the song itself gives a track: the last
// value its entries before the play position set, else (before the first)
// the one the load found; -1 where the song sets none.
struct FileValues {
    int patch = -1;
    int volume = -1;
    int pan = -1;
};

FileValues fileValuesOf(int track) {
    FileValues before;
    FileValues loaded;
    const SongHeader& song = *songHeader;
    if (!song.eventList) return loaded;
    auto take = [](FileValues& v, const SeqEvent& e) {
        const BYTE type = e.status & 0xF0;
        if (type == kProgramChange) v.patch = e.data1;
        if (type == kControlChange && e.data1 == kControllerVolume) v.volume = e.data2;
        if (type == kControlChange && e.data1 == kControllerPan) v.pan = e.data2;
    };
    const std::uint32_t position = loadShared(song.eventIndex);
    for (std::uint32_t i = 0; i <= song.lastEventIndex; ++i) {
        const SeqEvent& e = song.eventList[i];
        if (e.track != track || e.status >= 0xF0) continue;
        take(loaded, e);
        if (i < position) take(before, e);
    }
    return {before.patch >= 0 ? before.patch : loaded.patch,
            before.volume >= 0 ? before.volume : loaded.volume,
            before.pan >= 0 ? before.pan : loaded.pan};
}

// Takes the override of one value back and shows the song's value again.
bool retake(std::int16_t& changes, std::uint8_t& value, int fileValue) {
    if (!unmarkOverride(changes)) return false;
    if (fileValue >= 0) storeShared(value, fileValue);
    return true;
}

} // namespace

void RetakeFileValues() {
    if (songHeader) {
        const std::int16_t tempoEvents = loadShared(songHeader->tempoEventCount);
        if (tempoEvents < 0) {
            storeShared(songHeader->tempoEventCount, -tempoEvents);
            ShowTempo(GetScrollPos(tempoScroll, SB_CTL));
        }
    }
    bool rewritten = false;
    for (int t = 1; haveTracks() && t < songHeader->trackCount; ++t) {
        TrackRecord& track = trackAt(t);
        const FileValues file = fileValuesOf(t);
        bool changed = retake(track.patchChanges, track.patch, file.patch);
        changed = retake(track.volumeChanges, track.volume, file.volume) || changed;
        changed = retake(track.panChanges, track.pan, file.pan) || changed;
        if (!changed) continue;
        FormatTrackRow(t, true);
        rewritten = true;
    }
    // Rewriting a row selects it: the details follow the selection.
    if (rewritten) ShowTrackDetails();
    enableRetake(false);
}

// --- Played values ---

void ShowPlayedPatch(int track, int program) {
    if (!haveTracks() || track < 0 || track >= songHeader->trackCount) return;
    TrackRecord& t = trackAt(track);
    if (loadShared(t.patchChanges) < 0) return;
    if (program == loadShared(t.patch)) return;
    storeShared(t.patch, program);
    FormatTrackRow(track, true);
    ShowTrackDetails();
}

void ShowPlayedPan(int track, int value) {
    showPlayedController(panView(), track, value);
}

void ShowPlayedVolume(int track, int value) {
    showPlayedController(volumeView(), track, value);
}
