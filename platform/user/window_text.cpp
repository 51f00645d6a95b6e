// Window texts and class names.
#include "platform/user/window_state.h"

using namespace platform::detail;

// Gives the name as registered, whatever case the creator used.
int GetClassName(HWND hwnd, char* buffer, int size) {
    return ReadWindow(hwnd, 0, [&](Window& w) { return CopyText(w.cls->name, buffer, size); });
}

// Goes through WM_SETTEXT, so the window procedure handles the text; TRUE means only that the
// window existed.
BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!IsWindow(hwnd)) return FALSE;
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

// Reads the stored text directly and sends no message.
int GetWindowText(HWND hwnd, char* buffer, int size) {
    return ReadWindow(hwnd, 0, [&](Window& w) { return CopyText(w.text, buffer, size); });
}

int GetWindowTextLength(HWND hwnd) {
    return ReadWindow(hwnd, 0, [](Window& w) { return static_cast<int>(w.text.size()); });
}
