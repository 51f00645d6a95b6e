#include "trackview/track_list.h"

#include "transport/ports.h"
#include "transport/program_state.h"

void RefreshTrackList() {
    if (!IsWindow(trackList)) return;
    // The table's rows are drawn by the main window's track view.
    InvalidateRect(trackList, nullptr, TRUE);
}

namespace {
const bool portsHandlerRegistered = [] {
    setTrackPortsChangedHandler(&RefreshTrackList);
    return true;
}();
} // namespace
