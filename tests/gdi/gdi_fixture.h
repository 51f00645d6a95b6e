// Windows to draw into and helpers to read their kept images.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace gditest {

inline LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A window class with the light grey background of the main window.
inline const char* GreyClass() {
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "GdiTestGrey";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        return RegisterClass(&wc) != FALSE;
    }();
    (void)registered;
    return "GdiTestGrey";
}

// The pixel of an image as a COLORREF; CLR_INVALID outside or when transparent.
inline COLORREF PixelAt(const QImage* image, int x, int y) {
    if (!image || !image->rect().contains(x, y)) return CLR_INVALID;
    const QRgb p = image->pixel(x, y);
    if (qAlpha(p) == 0) return CLR_INVALID;
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Columns of row y (from x0 up to x1, excluded) that have colour c.
inline std::vector<int> ColumnsWith(const QImage* image, int y, int x0, int x1, COLORREF c) {
    std::vector<int> columns;
    for (int x = x0; x < x1; ++x)
        if (PixelAt(image, x, y) == c) columns.push_back(x);
    return columns;
}

class GdiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::gdi::Install();
        liveAtStart_ = platform::gdi::LiveObjectCount();
    }
    void TearDown() override {
        for (HWND w : windows_)
            if (IsWindow(w)) DestroyWindow(w);
        // Every test deletes what it made.
        EXPECT_EQ(platform::gdi::LiveObjectCount(), liveAtStart_);
    }
    // A top-level window whose client area is width x height.
    HWND Window(int width, int height) {
        HWND w = CreateWindow(GreyClass(), "gdi", 0, 0, 0, width, height, nullptr, 0, nullptr);
        EXPECT_NE(w, nullptr);
        RECT client{};
        GetClientRect(w, &client);
        // Grow the outer size by the frame so the client area is as asked.
        const int dw = width - client.right;
        const int dh = height - client.bottom;
        if (dw || dh) SetWindowPos(w, nullptr, 0, 0, width + dw, height + dh, 0);
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, width);
        EXPECT_EQ(client.bottom, height);
        windows_.push_back(w);
        return w;
    }

  private:
    std::vector<HWND> windows_;
    int liveAtStart_ = 0;
};

} // namespace gditest
