// The show state of windows: shown, hidden, minimised, maximised, and the
// saved placement.
#include "platform/user/window_state.h"

#include <mutex>

namespace platform::detail {

namespace {

// A window parented to HWND_MESSAGE has no WS_CHILD style but must not count as top-level either.
bool IsTopLevel(const Window& w) {
    return !w.isChild() && w.parent != HWND_MESSAGE;
}

} // namespace

// Climbs from the window through its parents: each one must be visible, and the climb has to end
// at a window that is not a child. A parent handle that no longer finds a window ends the loop and
// gives false.
bool IsVisibleLocked(const Window& w) {
    const Window* cur = &w;
    // The limit of 64 levels guarantees an end even if the parent links formed a loop; deeper
    // windows count as not visible.
    for (int depth = 0; cur && depth < 64; ++depth) {
        if (!cur->visible || cur->parent == HWND_MESSAGE) return false;
        if (!cur->isChild()) return true;
        cur = FindWindowLocked(cur->parent);
    }
    return false;
}

} // namespace platform::detail

using namespace platform::detail;

namespace {

// The outer rectangle of a maximised top-level window (WM_GETMINMAXINFO).
RECT MaximisedRect(HWND hwnd) {
    MINMAXINFO info = platform::user::SizeLimits(hwnd);
    // The limits hold a position and a size, while RECT wants edges: position -4 with width 1032
    // gives right edge 1028.
    return RECT{info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxPosition.x + info.ptMaxSize.x,
                info.ptMaxPosition.y + info.ptMaxSize.y};
}

// A snapshot of the three marks, so that ShowWindow can compare before and after without holding
// the lock.
struct ShowState {
    bool visible = false;
    bool iconic = false;
    bool zoomed = false;
};

// The minimised and maximised marks of a top-level window after `command`.
void ApplyShowCommand(int command, ShowState& state) {
    switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // `zoomed` is left alone, so a maximised window that is minimised remembers it, and
        // SW_RESTORE brings it back maximised. A second SW_RESTORE then finds it not iconic and
        // clears both marks.
        state.iconic = true;
        break;
    case SW_SHOWMAXIMIZED:
        state.iconic = false;
        state.zoomed = true;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        // Restore brings a minimised window back to its earlier state.
        if (command == SW_RESTORE && state.iconic)
            state.iconic = false;
        else
            state.iconic = state.zoomed = false;
        break;
    // Commands such as SW_SHOW and SW_HIDE change visibility only, which ShowWindow has already
    // settled.
    default:
        break;
    }
}

// A window's first show tells it its size and place.
void SendFirstSizeAndPlace(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // The client rectangle's right and bottom serve as width and height, packed as 16-bit halves
    // of lParam.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    RECT frame = platform::user::FrameInsets(hwnd);
    RECT r{};
    // The rectangle is copied out under the shared lock, because SendMessage runs the window
    // procedure and that must happen with the lock free.
    ReadWindow(hwnd, 0, [&](Window& w) {
        r = w.rect;
        return 0;
    });
    // WM_MOVE reports the client origin, not the outer corner: a window at left 100 with a left
    // inset of 4 sends 104.
    SendMessage(
        hwnd, WM_MOVE, 0,
        MAKELPARAM(static_cast<WORD>(r.left + frame.left), static_cast<WORD>(r.top + frame.top)));
}

// Places or sizes the window as its new minimised or maximised state asks.
void FollowShowState(HWND hwnd, const ShowState& before, const ShowState& after, RECT normal) {
    // At most one branch runs. Gaining or losing the maximised mark changes the rectangle, so
    // PlaceWindow does the work; a change of the minimised mark alone keeps the rectangle and only
    // sends WM_SIZE. Going from maximised to minimised takes the last branch with SIZE_MINIMIZED
    // and size 0, and restoring from there takes it again with SIZE_MAXIMIZED.
    if (after.zoomed && !before.zoomed && !after.iconic) {
        PlaceWindow(hwnd, MaximisedRect(hwnd), true);
    } else if (!after.zoomed && before.zoomed && !after.iconic) {
        PlaceWindow(hwnd, normal, true);
    } else if (after.iconic != before.iconic) {
        RECT client{};
        GetClientRect(hwnd, &client);
        SendMessage(hwnd, WM_SIZE,
                    after.iconic   ? SIZE_MINIMIZED
                    : after.zoomed ? SIZE_MAXIMIZED
                                   : SIZE_RESTORED,
                    after.iconic ? 0
                                 : MAKELPARAM(static_cast<WORD>(client.right),
                                              static_cast<WORD>(client.bottom)));
    }
}

} // namespace

// Works in steps: snapshot the marks, compute the new ones, store them, then send messages and
// notify with the lock free. Handlers therefore already see the new state when they query the
// window.
BOOL ShowWindow(HWND hwnd, int command) {
    ShowState before;
    bool topLevel = false;
    RECT normal{};
    if (!ReadWindow(hwnd, false, [&](Window& w) {
            before = ShowState{w.visible, w.iconic, w.zoomed};
            topLevel = IsTopLevel(w);
            // Copied before any message goes out, so the restore below uses the rectangle as it
            // was when the call began.
            normal = w.normalRect;
            return true;
        }))
        return FALSE;
    ShowState after = before;
    // Every command except SW_HIDE makes the window visible, the minimising ones included.
    after.visible = command != SW_HIDE;
    // Child windows and message windows keep their minimised and maximised marks whatever the
    // command.
    if (topLevel) ApplyShowCommand(command, after);
    WithWindow(hwnd, 0, [&](Window& w) {
        w.visible = after.visible;
        w.iconic = after.iconic;
        w.zoomed = after.zoomed;
        return 0;
    });
    if (after.visible != before.visible) SendMessage(hwnd, WM_SHOWWINDOW, after.visible, 0);
    // Tests and clears the flag under one exclusive lock, so the first size and place go out once.
    // If a WM_SHOWWINDOW handler destroyed the window, the fallback false skips them.
    bool first = after.visible && WithWindow(hwnd, false, [](Window& w) {
                     bool needed = w.needsSize;
                     w.needsSize = false;
                     return needed;
                 });
    if (first) SendFirstSizeAndPlace(hwnd);
    if (after.visible != before.visible || after.iconic != before.iconic ||
        after.zoomed != before.zoomed)
        Notify(Change::Shown, hwnd);
    FollowShowState(hwnd, before, after, normal);
    if (after.visible && !before.visible) InvalidateRect(hwnd, nullptr, TRUE);
    // Activation happens only on the step from hidden to visible; showing a visible window again
    // does not activate it, nor do the three commands excluded here.
    if (after.visible && topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
        command != SW_SHOWMINNOACTIVE && !before.visible)
        SetActiveWindow(hwnd);
    // The result is the earlier visibility, not success: showing a hidden window returns FALSE, as
    // an unknown handle does.
    return before.visible ? TRUE : FALSE;
}

// Unlike the window's own `visible` mark, this also takes its parents into account.
BOOL IsWindowVisible(HWND hwnd) {
    return ReadWindow(hwnd, FALSE, [](Window& w) { return IsVisibleLocked(w) ? TRUE : FALSE; });
}

BOOL IsIconic(HWND hwnd) {
    return ReadWindow(hwnd, FALSE, [](Window& w) { return w.iconic ? TRUE : FALSE; });
}

BOOL IsZoomed(HWND hwnd) {
    return ReadWindow(hwnd, FALSE, [](Window& w) { return w.zoomed ? TRUE : FALSE; });
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* p) {
    if (!p) return FALSE;
    return ReadWindow(hwnd, FALSE, [&](Window& w) {
        p->length = sizeof(WINDOWPLACEMENT);
        p->flags = 0;
        // Minimised is tested first, because a window can carry both marks at once and then counts
        // as minimised.
        p->showCmd = w.iconic ? SW_SHOWMINIMIZED : w.zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        p->ptMinPosition = POINT{-1, -1};
        p->ptMaxPosition = POINT{-1, -1};
        p->rcNormalPosition = w.normalRect;
        return TRUE;
    });
}
