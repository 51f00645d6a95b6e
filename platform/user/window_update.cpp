// Update regions: invalidating, validating and painting at once.
#include "platform/user/window_state.h"

#include <algorithm>

using namespace platform::detail;

namespace {

// Rectangles that do not overlap give inverted edges, which Empty() recognises, so test the result
// before using it.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
bool Contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

} // namespace

// Grows the update region by the part of `rect` inside the client area, or by the whole client
// area when `rect` is null. Returns FALSE only when there is no such window.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    bool grew = false;
    BOOL ok = WithWindow(hwnd, FALSE, [&](Window& w) {
        platform::InvalidationRecord& r = w.invalidation;
        // The record notes every call with its rectangle unclipped, even one that adds nothing to
        // the update region.
        ++r.count;
        r.whole = rect == nullptr;
        r.rect = rect ? *rect : RECT{};
        r.erase = erase;
        RECT client = ClientRectLocked(w);
        RECT add = rect ? Intersect(*rect, client) : client;
        if (Empty(add)) return TRUE;
        if (!w.hasUpdate) {
            w.update = add;
            w.hasUpdate = true;
            grew = true;
        } else if (!Contains(w.update, add)) {
            // One bounding rectangle stands for the region: adding (50,50,60,60) to (0,0,10,10)
            // gives (0,0,60,60), including the untouched area between.
            w.update =
                RECT{std::min(w.update.left, add.left), std::min(w.update.top, add.top),
                     std::max(w.update.right, add.right), std::max(w.update.bottom, add.bottom)};
            grew = true;
        }
        // A request to erase sticks until the region is validated; a later call without `erase`
        // does not withdraw it.
        if (erase && !w.updateErase) {
            w.updateErase = true;
            grew = true;
        }
        return TRUE;
    });
    // Observers hear only of real growth, so repeated calls for an area already pending stay
    // quiet.
    if (grew) Notify(Change::Invalidated, hwnd);
    return ok;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return WithWindow(hwnd, FALSE, [&](Window& w) {
        // A single rectangle cannot have a part cut out, so validating less than all of it changes
        // nothing: (0,0,30,60) leaves a pending (0,0,60,60) whole.
        if (w.hasUpdate && (!rect || Contains(*rect, w.update))) {
            w.hasUpdate = false;
            w.updateErase = false;
            w.update = RECT{};
        }
        return TRUE;
    });
}

// An empty rectangle is written when nothing is pending; `rect` may be null to ask only whether
// something is.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL /*erase*/) {
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        if (rect) *rect = w.hasUpdate ? w.update : RECT{};
        return w.hasUpdate ? TRUE : FALSE;
    });
}

BOOL UpdateWindow(HWND hwnd) {
    bool pending = ReadWindow(hwnd, false, [](Window& w) { return w.hasUpdate; });
    // Sent straight to the window procedure instead of waiting for the message loop, and after
    // ReadWindow has released the lock.
    if (pending) SendMessage(hwnd, WM_PAINT, 0, 0);
    // Asked after painting, so a window destroyed by its paint handler gives FALSE.
    return IsWindow(hwnd);
}

namespace platform {

// Hands out a copy taken under the lock; false means a null `record` or no such window, and
// nothing is written.
bool GetInvalidation(HWND hwnd, InvalidationRecord* record) {
    if (!record) return false;
    return ReadWindow(hwnd, false, [&](Window& w) {
        *record = w.invalidation;
        return true;
    });
}

// An unknown window also gives false.
bool RedrawEnabled(HWND hwnd) {
    return ReadWindow(hwnd, false, [](Window& w) { return w.redraw; });
}

} // namespace platform
