// Scrollbar ranges and positions, of scrollbar controls and window bars.
#include "platform/user/window_state.h"

#include <algorithm>
#include <mutex>

namespace platform::detail {

namespace {

// The scroll state of `bar`, or null when the window has no such bar.
ScrollRange* ScrollBarLocked(HWND hwnd, int bar) {
    Window* w = FindWindowLocked(hwnd);
    // `bar` indexes the window's array of three ranges below, so a value outside SB_HORZ to SB_CTL
    // is refused here.
    if (!w || bar < SB_HORZ || bar > SB_CTL) return nullptr;
    // Only a window of the scrollbar class has a range of its own; the other two bars exist for
    // every window.
    if (bar == SB_CTL && w->cls->kind != Kind::ScrollBar) return nullptr;
    return &w->scroll[static_cast<std::size_t>(bar)];
}

} // namespace

} // namespace platform::detail

using namespace platform::detail;

// Returns the position before the call. A missing bar also gives 0, so 0 does not prove failure.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL /*redraw*/) {
    int previous = 0;
    bool changed = false;
    {
        std::unique_lock lock(State().lock);
        ScrollRange* s = ScrollBarLocked(hwnd, bar);
        if (!s) return 0;
        previous = s->pos;
        // With a range of 0 to 100, asking for 130 stores 100; if it already stood at 100, nobody
        // is notified.
        s->pos = std::clamp(pos, s->min, s->max);
        changed = s->pos != previous;
    }
    if (changed) Notify(Change::Scroll, hwnd);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    std::shared_lock lock(State().lock);
    ScrollRange* s = ScrollBarLocked(hwnd, bar);
    return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL /*redraw*/) {
    {
        std::unique_lock lock(State().lock);
        ScrollRange* s = ScrollBarLocked(hwnd, bar);
        // An inverted range is refused before anything is written, since std::clamp here and in
        // SetScrollPos needs min <= max.
        if (!s || minPos > maxPos) return FALSE;
        s->min = minPos;
        s->max = maxPos;
        // Position 80 becomes 50 when the range shrinks to 0 to 50.
        s->pos = std::clamp(s->pos, minPos, maxPos);
    }
    Notify(Change::Scroll, hwnd);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    std::shared_lock lock(State().lock);
    ScrollRange* s = ScrollBarLocked(hwnd, bar);
    if (!s || !minPos || !maxPos) return FALSE;
    *minPos = s->min;
    *maxPos = s->max;
    return TRUE;
}
