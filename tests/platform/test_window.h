// Message-only windows that record what they receive, for the window model
// and timer tests, and the fixture that destroys the windows a test made.
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

// A window's text.
inline std::string TextOf(HWND w) {
    char buffer[256];
    GetWindowText(w, buffer, sizeof buffer);
    return buffer;
}

// Starts each test with an empty queue and log, and destroys the windows
// it made.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DrainQueue();
        Log().clear();
    }
    void TearDown() override {
        for (HWND w : windows_)
            DestroyWindow(w);
        DrainQueue();
    }
    // A recording window, message-only unless given a parent.
    HWND Window(const char* text = "", HWND parent = HWND_MESSAGE) {
        HWND w = CreateRecorder(text, parent);
        windows_.push_back(w);
        return w;
    }
    // A top-level window (no parent) of the recording class.
    HWND TopLevel(DWORD style = WS_OVERLAPPEDWINDOW, int x = 20, int y = 20, int w = 620,
                  int h = 300, std::uintptr_t menu = 0) {
        HWND hwnd = CreateWindow(RecorderClass(), "top", style, x, y, w, h, nullptr, menu, nullptr);
        windows_.push_back(hwnd);
        return hwnd;
    }
    HWND Child(const char* cls, HWND parent, int id, DWORD style, int x = 0, int y = 0, int w = 100,
               int h = 100, const char* text = "") {
        return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                            static_cast<std::uintptr_t>(id), nullptr);
    }
    // A destroyed window's handle.
    HWND Destroyed() {
        HWND w = CreateRecorder();
        DestroyWindow(w);
        return w;
    }
    std::vector<Received> Commands() { return Messages(WM_COMMAND); }

    std::vector<HWND> windows_;
};

} // namespace testwin
