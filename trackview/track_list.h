// The track table of the main window: one row per track of the loaded song,
// eight tab-separated columns (index, output, channel, pan, volume, beats,
// patch, text). Its selection is the current track.
#pragma once

#include "shared/records.h"

#include <cstddef>

constexpr std::size_t kRowBufferSize = 250;

// The main window's one text buffer for rows and detail texts.
extern char rowBuffer[kRowBufferSize];

// The row text of `track` in `out` (`size` bytes, cut to fit).
void formatTrackRowText(const TrackRecord& track, int index, char* out, std::size_t size);

// Writes the row of track `track` (below trackCount) at its index and selects
// it; with `replace` the row it replaces is removed. Redraws the list once.
void FormatTrackRow(int track, bool replace);

// Rebuilds the whole table from the loaded song's tracks (empty when there
// are none), computes their beats, selects the first row and shows its
// details. Without the track table window (command-line tools) it does
// nothing.
void RefreshTrackList();

// The row selected in the track table when it stands for a track of the
// loaded song (0 <= row < trackCount), else -1.
int selectedTrack();
