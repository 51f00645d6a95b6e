// Files dropped on a window.
#include "platform/user/window_state.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>

using namespace platform::detail;

// Records whether a window takes dropped files, then hands out a drop's paths by index until
// DragFinish erases its record, so paths must be read before that call.
void DragAcceptFiles(HWND hwnd, BOOL accept) {
    WithWindow(hwnd, 0, [&](Window& w) {
        w.acceptsFiles = accept != FALSE;
        return 0;
    });
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
    std::shared_lock lock(State().lock);
    Drop* d = State().drops.find(HandleValue(drop));
    if (!d) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->paths.size());
    if (index >= d->paths.size()) return 0;
    const std::string& path = d->paths[index];
    // Without a buffer the answer is the path's length, not counting the terminating null a buffer
    // also needs.
    if (!buffer) return static_cast<UINT>(path.size());
    return static_cast<UINT>(
        CopyText(path, buffer, static_cast<int>(std::min<UINT>(size, INT_MAX))));
}

void DragFinish(HDROP drop) {
    std::unique_lock lock(State().lock);
    State().drops.erase(HandleValue(drop));
}
