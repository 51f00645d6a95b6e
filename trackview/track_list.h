// The track table of the main window.
#pragma once

// Rebuilds the track table from the loaded song's tracks. Without the track
// table window (command-line tools) there is nothing to show.
void RefreshTrackList();
