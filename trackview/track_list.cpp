#include "trackview/track_list.h"

#include "song/song_header.h"
#include "trackview/display_text.h"
#include "trackview/track_details.h"
#include "window_state/controls.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

char rowBuffer[kRowBufferSize] = {};

namespace {

// Appends formatted text at `at` and returns the new end (never past size - 1).
template <typename... Args>
std::size_t appendFormat(char* out, std::size_t size, std::size_t at, const char* format,
                         Args... args) {
    if (at + 1 >= size) return at;
    // A format without arguments is copied as it is (no format string from
    // a variable reaches snprintf).
    int n = 0;
    if constexpr (sizeof...(Args) == 0)
        n = std::snprintf(out + at, size - at, "%s", format);
    else
        n = std::snprintf(out + at, size - at, format, args...);
    if (n < 0) return at;
    return std::min(size - 1, at + static_cast<std::size_t>(n));
}

// A value column: the stored value, or "V" when the track set it more than
// once (a negative count is an active override and shows the value).
std::size_t appendValue(char* out, std::size_t size, std::size_t at, std::int16_t changes,
                        int value) {
    if (changes > 1) return appendFormat(out, size, at, "  V\t");
    return appendFormat(out, size, at, "%3d\t", value);
}

bool haveTracks() {
    return songHeader && songHeader->trackTable && songHeader->trackCount > 0;
}

} // namespace

void formatTrackRowText(const TrackRecord& track, int index, char* out, std::size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    std::size_t at = appendFormat(out, size, 0, "%3d\t", index);
    at = appendFormat(out, size, at, loadShared(track.portCount) != 0 ? " O\t" : " M\t");
    at = appendValue(out, size, at, loadShared(track.channelChanges), loadShared(track.channel));
    at = appendValue(out, size, at, loadShared(track.panChanges), loadShared(track.pan));
    at = appendValue(out, size, at, loadShared(track.volumeChanges), loadShared(track.volume));
    at = appendFormat(out, size, at, "%5lu\t", static_cast<unsigned long>(track.beats));
    // The patch reads as a signed byte, so "no program change" (0xFF) shows 0.
    const int patchNumber = static_cast<std::int8_t>(loadShared(track.patch)) + 1;
    const std::int16_t patchChanges = loadShared(track.patchChanges);
    if (patchChanges > 1)
        at = appendFormat(out, size, at, "%3d(%d)\t", patchNumber, int{patchChanges});
    else
        at = appendFormat(out, size, at, "%3d\t", patchNumber);
    // The decoder keeps at most kTrackTextSize - 1 bytes of a track's text.
    const std::size_t textLength = strnlen(track.text, sizeof track.text);
    displayText(track.text, textLength, out + at, size - at, textLength >= kTrackTextSize - 1);
}

void FormatTrackRow(int track, bool replace) {
    if (!haveTracks() || track < 0 || track >= songHeader->trackCount) return;
    formatTrackRowText(songHeader->trackTable[track], track, rowBuffer, sizeof rowBuffer);
    SendMessage(trackList, WM_SETREDRAW, FALSE, 0);
    SendMessage(trackList, LB_INSERTSTRING, static_cast<WPARAM>(track),
                reinterpret_cast<LPARAM>(rowBuffer));
    SendMessage(trackList, LB_SETCURSEL, static_cast<WPARAM>(track), 0);
    if (replace) SendMessage(trackList, LB_DELETESTRING, static_cast<WPARAM>(track + 1), 0);
    SendMessage(trackList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(trackList, nullptr, TRUE);
}

namespace {

std::uint32_t beatsOf(const TrackRecord& track) {
    const std::uint16_t division = songHeader->division;
    return division ? track.trackTime / division + 1 : 0;
}

} // namespace

void RefreshTrackList() {
    if (!IsWindow(trackList)) return;
    SendMessage(trackList, LB_RESETCONTENT, 0, 0);
    if (haveTracks()) {
        TrackRecord* tracks = songHeader->trackTable;
        tracks[0].beats = beatsOf(tracks[0]);
        FormatTrackRow(0, false);
        for (int i = 1; i < songHeader->trackCount; ++i) {
            std::memset(rowBuffer, 0, sizeof rowBuffer);
            if (tracks[i].trackTime != 0) tracks[i].beats = beatsOf(tracks[i]);
            FormatTrackRow(i, false);
        }
        SendMessage(trackList, LB_SETCURSEL, 0, 0);
    }
    ShowTrackDetails();
}

int selectedTrack() {
    if (!haveTracks() || !IsWindow(trackList)) return -1;
    const LRESULT row = SendMessage(trackList, LB_GETCURSEL, 0, 0);
    if (row < 0 || row >= songHeader->trackCount) return -1;
    return static_cast<int>(row);
}
