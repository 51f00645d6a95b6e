// Input state: enabled windows, focus, activation, mouse capture and the
// cursor.
#include "platform/user/window_state.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

using namespace platform::detail;

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool changed = false;
    BOOL wasDisabled = WithWindow(hwnd, FALSE, [&](Window& w) {
        BOOL before = !w.enabled;
        changed = w.enabled != (enable != FALSE);
        w.enabled = enable != FALSE;
        return before;
    });
    if (changed) {
        SendMessage(hwnd, WM_ENABLE, enable != FALSE, 0);
        Notify(Change::Enabled, hwnd);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    return ReadWindow(hwnd, FALSE, [](Window& w) { return w.enabled ? TRUE : FALSE; });
}

HWND SetFocus(HWND hwnd) {
    HWND previous;
    {
        std::unique_lock lock(State().lock);
        previous = State().focus;
        if (hwnd && !FindWindowLocked(hwnd)) return previous;
        if (previous == hwnd) return previous;
        State().focus = hwnd;
    }
    if (previous && IsWindow(previous))
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    // A window that handed the focus on while it got it (a dialog gives it
    // to its first control) has been reported by that inner call.
    if (GetFocus() == hwnd) Notify(Change::Focus, hwnd);
    return previous;
}

namespace {

// Whether Tab stops at `w`, a child of the window being tabbed through.
bool TakesTabLocked(const Window& w) {
    if (!w.visible || !w.enabled) return false;
    if (w.style & WS_TABSTOP) return true;
    switch (w.cls->kind) {
    case Kind::Button:
        return (w.style & BS_TYPEMASK) != BS_GROUPBOX;
    case Kind::ListBox:
    case Kind::ComboBox:
        return true;
    case Kind::Edit:
        return (w.style & ES_READONLY) == 0;
    default:
        return false;
    }
}

} // namespace

// A dialog's controls take Tab in their template's order; a window's own
// controls, made in whatever order its code needs, in reading order: by
// their top, then from the left.
HWND GetNextDlgTabItem(HWND window, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    {
        std::shared_lock lock(State().lock);
        std::vector<const Window*> children;
        for (std::uintptr_t h : State().windows.order()) {
            const Window* w = State().windows.find(h);
            if (w->parent == window && w->isChild() && TakesTabLocked(*w)) children.push_back(w);
        }
        const Window* parent = FindWindowLocked(window);
        if (parent && !parent->dialog)
            std::stable_sort(children.begin(), children.end(),
                             [](const Window* a, const Window* b) {
                                 return a->rect.top != b->rect.top ? a->rect.top < b->rect.top
                                                                   : a->rect.left < b->rect.left;
                             });
        for (const Window* w : children)
            stops.push_back(w->hwnd);
    }
    if (stops.empty()) return nullptr;
    const auto at = std::find(stops.begin(), stops.end(), control);
    if (at == stops.end()) return previous ? stops.back() : stops.front();
    const std::size_t i = static_cast<std::size_t>(at - stops.begin());
    const std::size_t n = stops.size();
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

HWND GetFocus() {
    std::shared_lock lock(State().lock);
    return State().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND previous;
    {
        std::unique_lock lock(State().lock);
        previous = State().active;
        Window* w = FindWindowLocked(hwnd);
        if (!w || w->isChild() || w->parent == HWND_MESSAGE) return previous;
        if (previous != hwnd) State().active = hwnd;
    }
    // Already active in the model: the presenter still raises it, since the
    // desktop may have given the focus to another program meanwhile.
    if (previous == hwnd) {
        Notify(Change::Activated, hwnd);
        return previous;
    }
    if (previous && IsWindow(previous)) SendMessage(previous, WM_ACTIVATE, 0, 0);
    SendMessage(hwnd, WM_ACTIVATE, 1, 0);
    Notify(Change::Activated, hwnd);
    return previous;
}

HWND GetActiveWindow() {
    std::shared_lock lock(State().lock);
    return State().active;
}

HWND SetCapture(HWND hwnd) {
    HWND previous;
    {
        std::unique_lock lock(State().lock);
        previous = State().capture;
        if (!FindWindowLocked(hwnd)) return previous;
        State().capture = hwnd;
    }
    if (previous != hwnd) Notify(Change::Capture, hwnd);
    return previous;
}

BOOL ReleaseCapture() {
    HWND previous;
    {
        std::unique_lock lock(State().lock);
        previous = State().capture;
        State().capture = nullptr;
    }
    if (previous) Notify(Change::Capture, nullptr);
    return TRUE;
}

HWND GetCapture() {
    std::shared_lock lock(State().lock);
    return State().capture;
}

HCURSOR LoadCursor(HINSTANCE /*instance*/, const char* name) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(name);
    if (v >= HandleValue(IDC_ARROW) && v <= HandleValue(IDC_NO))
        return reinterpret_cast<HCURSOR>(v);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous;
    HWND capture;
    {
        std::unique_lock lock(State().lock);
        previous = State().cursor;
        State().cursor = cursor;
        capture = State().capture;
    }
    if (previous != cursor) Notify(Change::Cursor, capture);
    return previous;
}

HCURSOR GetCursor() {
    std::shared_lock lock(State().lock);
    return State().cursor;
}
