#include "trackview/tracklist.h"

#include "app/globals.h"

void RefreshTrackList() {
    if (!IsWindow(trackList)) return;
    // The table's rows are drawn by the main window's track view.
    InvalidateRect(trackList, nullptr, TRUE);
}
