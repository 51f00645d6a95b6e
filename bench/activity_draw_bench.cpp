// The drawing the main window does for each MIDI message it shows: two
// brushes, a window context, two rectangles (the grey cell and the velocity
// bar), released and deleted again. At 2000 messages a second the window
// thread has 50 microseconds per message for everything within a tenth of a
// core; this measures the drawing's share.
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND MainLikeWindow() {
    static HWND window = [] {
        platform::gdi::Install();
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ActivityBench";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        RegisterClass(&wc);
        return CreateWindow("ActivityBench", "bench", 0, 0, 0, 620, 300, nullptr, 0, nullptr);
    }();
    return window;
}

int reports = 0;
void Count(HWND, const RECT&, void*) {
    ++reports;
}

void BM_ActivityCell(benchmark::State& state) {
    HWND w = MainLikeWindow();
    platform::gdi::SetChangeHook(Count, nullptr);
    reports = 0;
    int note = 0;
    for (auto _ : state) {
        const int row = note % 10;
        const int y = row * 16 + 148;
        HBRUSH colour = CreateSolidBrush(RGB(255, 42 * (note % 6), 0));
        HBRUSH grey = CreateSolidBrush(RGB(191, 191, 191));
        HDC dc = GetDC(w);
        HGDIOBJ old = SelectObject(dc, grey);
        Rectangle(dc, 45, y, 70, y + 14);
        SelectObject(dc, colour);
        Rectangle(dc, 45, y, 45 + (note % 128) / 5, y + 14);
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        DeleteObject(grey);
        DeleteObject(colour);
        ++note;
    }
    platform::gdi::SetChangeHook(nullptr, nullptr);
    state.counters["reports_per_message"] =
        benchmark::Counter(static_cast<double>(reports) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ActivityCell);

// A whole repaint of the main window's own drawing: etched lines, the two
// activity columns and their captions, and a 36 x 36 animation frame.
void BM_MainWindowPaint(benchmark::State& state) {
    HWND w = MainLikeWindow();
    std::vector<std::uint32_t> frame(36 * 36, 0xFF336699);
    platform::gdi::RegisterBitmapResource("t0", 36, 36, frame.data());
    HBITMAP t0 = LoadBitmap(nullptr, "t0");
    LOGFONT log{};
    log.lfHeight = -11;
    log.lfWeight = FW_BOLD;
    log.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::snprintf(log.lfFaceName, LF_FACESIZE, "MS Sans Serif");
    HFONT bold = CreateFontIndirect(&log);
    for (auto _ : state) {
        InvalidateRect(w, nullptr, TRUE);
        HBRUSH dark = CreateSolidBrush(RGB(95, 95, 95));
        HPEN shadow = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        HPEN light = CreatePen(PS_SOLID, 1, RGB(224, 224, 224));
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(w, &ps);
        HGDIOBJ oldBrush = SelectObject(dc, dark);
        Rectangle(dc, 45, 146, 70, 260);
        Rectangle(dc, 20, 146, 45, 260);
        SetBkMode(dc, TRANSPARENT);
        for (const int y : {25, 107}) {
            HGDIOBJ oldPen = SelectObject(dc, shadow);
            MoveTo(dc, 0, y);
            LineTo(dc, 1024, y);
            SelectObject(dc, light);
            MoveTo(dc, 0, y + 1);
            LineTo(dc, 1024, y + 1);
            SelectObject(dc, oldPen);
        }
        HGDIOBJ oldFont = SelectObject(dc, bold);
        TextOut(dc, 21, 132, "C/P", 3);
        TextOut(dc, 49, 132, "Am", 2);
        SelectObject(dc, oldFont);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ oldBitmap = SelectObject(memory, t0);
        BitBlt(dc, 574, 70, 36, 36, memory, 0, 0, SRCCOPY);
        SelectObject(memory, oldBitmap);
        DeleteDC(memory);
        SelectObject(dc, oldBrush);
        EndPaint(w, &ps);
        DeleteObject(dark);
        DeleteObject(shadow);
        DeleteObject(light);
    }
    DeleteObject(bold);
    DeleteObject(t0);
}
BENCHMARK(BM_MainWindowPaint);

} // namespace

BENCHMARK_MAIN();
