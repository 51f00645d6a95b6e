// Places and sizes of windows, and the mapping between client and screen
// pixels.
#include "platform/user/window_state.h"

#include <algorithm>
#include <mutex>

namespace platform::detail {

// Maps between stored rectangles, client pixels and screen pixels, and carries out moves and
// resizes. A child's rectangle is relative to its parent's client area, so its screen position
// comes from climbing the parents and adding their client origins, with the lock held by the
// caller. MoveWindow passes through SetWindowPos to PlaceWindow, which updates the record under
// the lock and sends messages and notices after releasing it.
POINT ClientOriginOnScreenLocked(const Window& w) {
    RECT f = FrameInsetsLocked(w);
    POINT p{w.rect.left + f.left, w.rect.top + f.top};
    if (w.isChild()) {
        if (Window* parent = FindWindowLocked(w.parent)) {
            // A borderless child at (10, 20) in a parent whose client area starts at (104, 124) on
            // the screen ends up at (114, 144).
            POINT o = ClientOriginOnScreenLocked(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

} // namespace platform::detail

using namespace platform::detail;

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        *rect = w.rect;
        if (w.isChild())
            if (Window* parent = FindWindowLocked(w.parent)) {
                // Only the parent's origin is added, since the child's own border lies inside its
                // rectangle.
                POINT o = ClientOriginOnScreenLocked(*parent);
                rect->left += o.x;
                rect->right += o.x;
                rect->top += o.y;
                rect->bottom += o.y;
            }
        return TRUE;
    });
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        *rect = ClientRectLocked(w);
        return TRUE;
    });
}

namespace platform::detail {

// Moves the window to `rect` and sends what follows from it.
void PlaceWindow(HWND hwnd, RECT rect, bool redraw) {
    bool moved = false, sized = false, clientSized = false, redrawAll = false, topMoved = false;
    RECT client{};
    bool iconic = false, zoomed = false;
    if (!WithWindow(hwnd, false, [&](Window& w) {
            // An inverted rectangle collapses to an empty one at its left or top edge.
            rect.right = std::max(rect.right, rect.left);
            rect.bottom = std::max(rect.bottom, rect.top);
            // Must be taken before w.rect changes, as the comparison below needs the old client
            // size.
            RECT before = ClientRectLocked(w);
            moved = rect.left != w.rect.left || rect.top != w.rect.top;
            sized = Width(rect) != Width(w.rect) || Height(rect) != Height(w.rect);
            w.rect = rect;
            // While the window is minimized or maximized, its normal place is left as it was.
            if (!w.iconic && !w.zoomed) w.normalRect = rect;
            client = ClientRectLocked(w);
            // Client rectangles start at (0, 0), so right and bottom are the width and height.
            clientSized = client.right != before.right || client.bottom != before.bottom;
            if (clientSized && w.cls->kind == Kind::ListBox) {
                // A taller list shows more rows: its first row may move up.
                int top = w.topIndex;
                KeepTopIndexLocked(w, -1);
                topMoved = top != w.topIndex;
            }
            redrawAll = clientSized && (w.cls->style & (CS_HREDRAW | CS_VREDRAW));
            // Told its size now, it is not told again at its first show.
            if (clientSized) w.needsSize = false;
            // Copied out because WM_SIZE is sent after the lock is released.
            iconic = w.iconic;
            zoomed = w.zoomed;
            return true;
        }))
        return;
    if (moved) {
        POINT o;
        {
            std::shared_lock lock(State().lock);
            Window* w = FindWindowLocked(hwnd);
            if (!w) return;
            RECT f = FrameInsetsLocked(*w);
            // WM_MOVE carries the corner of the client area, not of the frame: a window at (100,
            // 100) with insets 4 and 24 reports (104, 124). For a child the point stays relative
            // to the parent's client area.
            o = POINT{w->rect.left + f.left, w->rect.top + f.top};
        }
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
    }
    if (moved || sized) Notify(Change::Placed, hwnd);
    if (topMoved) Notify(Change::TopIndex, hwnd);
    if (clientSized) {
        // Minimized wins when both flags are set.
        WPARAM kind = iconic ? SIZE_MINIMIZED : zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Notify(Change::Resized, hwnd);
        SendMessage(hwnd, WM_SIZE, kind,
                    MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
        if (redrawAll && redraw) InvalidateRect(hwnd, nullptr, TRUE);
    }
}

} // namespace platform::detail

BOOL SetWindowPos(HWND hwnd, HWND /*insertAfter*/, int x, int y, int width, int height,
                  UINT flags) {
    RECT rect;
    if (!ReadWindow(hwnd, false, [&](Window& w) {
            rect = w.rect;
            return true;
        }))
        return FALSE;
    // The size is kept while the corner moves: (10, 10, 60, 40) moved to (100, 0) becomes (100, 0,
    // 150, 30).
    if (!(flags & SWP_NOMOVE)) {
        LONG wdt = rect.right - rect.left, hgt = rect.bottom - rect.top;
        rect = RECT{x, y, x + wdt, y + hgt};
    }
    if (!(flags & SWP_NOSIZE)) {
        // Measured from the corner chosen above, so a move and a resize combine in one PlaceWindow
        // call.
        rect.right = rect.left + std::max(0, width);
        rect.bottom = rect.top + std::max(0, height);
    }
    PlaceWindow(hwnd, rect, !(flags & SWP_NOREDRAW));
    // Shown only after placing, so the window appears at its new position. If both flags are
    // given, the hide comes last.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // A false `repaint` only holds back the invalidation in PlaceWindow; the move and size
    // messages are still sent.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        POINT o = ClientOriginOnScreenLocked(w);
        point->x += o.x;
        point->y += o.y;
        return TRUE;
    });
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        // The same origin that ClientToScreen adds is subtracted here, so the two undo each other
        // while no window in the chain moves.
        POINT o = ClientOriginOnScreenLocked(w);
        point->x -= o.x;
        point->y -= o.y;
        return TRUE;
    });
}
