// Message-only windows that record what they receive, for the window model
// and timer tests.
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "platform/user/user.h"

#include <vector>

namespace testwin {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // timeGetTime() when the procedure ran
};

inline std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Log().push_back(Received{hwnd, msg, wParam, lParam, timeGetTime()});
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

inline const char* RecorderClass() {
    static const bool registered = [] {
        WNDCLASS wc{0, RecordingProc, "TestRecorder"};
        return RegisterClass(&wc) != FALSE;
    }();
    (void)registered;
    return "TestRecorder";
}

inline HWND CreateRecorder(const char* text = "", HWND parent = HWND_MESSAGE) {
    return CreateWindow(RecorderClass(), text, 0, 0, 0, 0, 0, parent, 0, nullptr);
}

// The messages of `message` in the log, in order.
inline std::vector<Received> Messages(UINT message) {
    std::vector<Received> out;
    for (const Received& r : Log())
        if (r.message == message) out.push_back(r);
    return out;
}

// Empties the calling thread's queue, including a pending quit; pending
// paints are validated.
inline void DrainQueue() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
}

} // namespace testwin
