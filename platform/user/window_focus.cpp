// Input state: enabled windows, focus, activation, mouse capture and the
// cursor.
#include "platform/user/window_state.h"

#include <cstdint>
#include <mutex>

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
    Notify(Change::Focus, hwnd);
    return previous;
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
        if (previous == hwnd) return previous;
        State().active = hwnd;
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
