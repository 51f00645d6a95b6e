/*
 * Draws the main window's own parts through GDI. paintMainWindow lays down the background on
 * WM_PAINT, while ShowActivity, topRowTick and animationTick draw or invalidate between paints. An
 * activity message is unpacked, its row becomes a cell position counted from firstVisibleRow, and
 * the result is either a coloured cell or a call to the track view. The cells are not remembered
 * anywhere here, so a repaint replaces them with the plain background. Brushes, pens and device
 * contexts are selected out and given back in the function that obtained them.
 */
#include "app/painting.h"

#include "app/layout.h"
#include "shared/short_message.h"
#include "trackview/overrides.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr COLORREF kCellBackground = RGB(95, 95, 95);
constexpr COLORREF kEtchDark = RGB(128, 128, 128);
constexpr COLORREF kEtchLight = RGB(224, 224, 224);
constexpr COLORREF kCellClear = RGB(191, 191, 191);
constexpr int kAnimationMargin = 44;
constexpr int kAnimationMinWidth = 545;
constexpr int kAnimationRight = 46;
constexpr int kAnimationTop = 70;

constexpr COLORREF kNoteColours[12] = {
    RGB(127, 255, 0), RGB(0, 255, 0),   RGB(0, 0, 255),   RGB(0, 255, 255),
    RGB(255, 0, 255), RGB(255, 0, 0),   RGB(255, 42, 0),  RGB(255, 84, 0),
    RGB(255, 127, 0), RGB(255, 168, 0), RGB(255, 210, 0), RGB(255, 255, 0),
};

void line(HDC hdc, int x1, int y1, int x2, int y2) {
    MoveTo(hdc, x1, y1);
    LineTo(hdc, x2, y2);
}

int windowWidthForAnimation() {
    return windowRect.right - windowRect.left;
}

// The comparison is strict: a window 589 wide leaves 545 after the margin and shows nothing, one
// 590 wide shows the animation.
bool animationShown() {
    return windowWidthForAnimation() - kAnimationMargin > kAnimationMinWidth;
}

} // namespace

HBITMAP animationBitmaps[4] = {};
// All zero, which is black, until fillActivityColours has run.
COLORREF activityColours[12] = {};

void fillActivityColours() {
    for (int i = 0; i < 12; ++i)
        activityColours[i] = kNoteColours[i];
}

int DrawBitmap(HDC hdc, HBITMAP bitmap, int x, int y) {
    BITMAP info{};
    // GetObject also supplies the size; when it fails the function leaves before there is a memory
    // context to free.
    if (!hdc || !GetObject(bitmap, sizeof info, &info)) return 0;
    HDC memory = CreateCompatibleDC(hdc);
    if (!memory) return 0;
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Both contexts need the same mapping mode, because BitBlt takes one width and height in
    // logical units for source and target; DPtoLP turns the bitmap's pixels into those units.
    SetMapMode(memory, GetMapMode(hdc));
    POINT size{info.bmWidth, info.bmHeight};
    DPtoLP(hdc, &size, 1);
    BitBlt(hdc, x, y, size.x, size.y, memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory context before that is deleted: a bitmap can be selected
    // into only one context at a time, and the next draw selects it again.
    SelectObject(memory, old);
    DeleteDC(memory);
    return 1;
}

void paintMainWindow(HWND hwnd) {
    HBRUSH dark = CreateSolidBrush(kCellBackground);
    HPEN etchDark = CreatePen(PS_SOLID, 1, kEtchDark);
    HPEN etchLight = CreatePen(PS_SOLID, 1, kEtchLight);
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc) {
        HGDIOBJ oldBrush = SelectObject(hdc, dark);
        // These two filled boxes are the bodies of the activity columns, reaching 2 units beyond
        // the cells above and below.
        Rectangle(hdc, kActivityMiddle, cellTop - 2, kTrackLeft, activityBottom + 2);
        Rectangle(hdc, kActivityLeft, cellTop - 2, kActivityMiddle, activityBottom + 2);
        SelectObject(hdc, oldBrush);
        SetBkMode(hdc, TRANSPARENT);

        line(hdc, kActivityLeft, kTrackTop, kActivityLeft, cellTop);
        line(hdc, kActivityLeft, kTrackTop, kTrackLeft, kTrackTop);
        line(hdc, kActivityMiddle, kTrackTop, kActivityMiddle, activityBottom);
        line(hdc, kActivityMiddle - 1, kTrackTop, kActivityMiddle - 1, activityBottom);

        const int etchRight = kTrackLeft + trackTableWidth + 20;
        // Each etched edge is a dark line with a light one directly under it, as at 25 and 26; the
        // light pen adds one more line along the top.
        HGDIOBJ oldPen = SelectObject(hdc, etchDark);
        line(hdc, 0, 25, screenWidth, 25);
        line(hdc, 0, 107, screenWidth, 107);
        line(hdc, 0, activityBottom + 4, etchRight, activityBottom + 4);
        SelectObject(hdc, etchLight);
        line(hdc, 0, 0, screenWidth, 0);
        line(hdc, 0, 26, screenWidth, 26);
        line(hdc, 0, 108, screenWidth, 108);
        line(hdc, 0, activityBottom + 5, etchRight, activityBottom + 5);
        SelectObject(hdc, oldPen);

        HGDIOBJ oldFont = SelectObject(hdc, boldFont);
        // Each caption in the middle of its 25-pixel column, clear of its lines.
        for (const auto& [left, caption] : {std::pair{20, "C/P"}, std::pair{45, "Am"}}) {
            const int length = static_cast<int>(std::strlen(caption));
            SIZE size{};
            GetTextExtentPoint(hdc, caption, length, &size);
            // A caption 15 wide starts (25 - 15) / 2 = 5 into its column; one of 24 or more would
            // get 0 or less, so at least 1 keeps it off the left line.
            TextOut(hdc, left + std::max(1, (25 - static_cast<int>(size.cx)) / 2), 132, caption,
                    length);
        }
        SelectObject(hdc, oldFont);

        // A repaint starts from frame 0, whatever frame is due; the next animationTick draws the
        // due one over it.
        if (animationShown())
            DrawBitmap(hdc, animationBitmaps[0], windowWidthForAnimation() - kAnimationRight,
                       kAnimationTop);
        EndPaint(hwnd, &ps);
    }
    // Outside the test, because these three were created before BeginPaint and must be freed even
    // when it gives no context.
    DeleteObject(dark);
    DeleteObject(etchDark);
    DeleteObject(etchLight);
}

ActivityMessage unpackActivity(LPARAM lParam) {
    // Going through an unsigned 32-bit value keeps the shifts free of sign bits. 0x903C0540 gives
    // kind 0x90, data1 60, row 5 and data2 64.
    const auto v = static_cast<DWORD>(lParam);
    return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v & 0xFF),
            static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 24) & 0xFF)};
}

bool activityCellTop(int row, int* top) {
    // With firstVisibleRow 4 and trackRows 10, rows 5 to 13 have cells, and row 5 lies exactly at
    // cellTop.
    if (!(firstVisibleRow < row && row < firstVisibleRow + trackRows)) return false;
    *top = (row - firstVisibleRow - 1) * lineHeight + cellTop;
    return true;
}

void ShowActivity(LPARAM lParam) {
    const ActivityMessage m = unpackActivity(lParam);
    int y = 0;
    // Comes before the kinds are told apart, so changes for a row out of view are not passed to
    // the track view either.
    if (!activityCellTop(m.row, &y)) return;
    const int bottom = y + lineHeight - 2;
    // Program, volume and pan changes are the track view's to show; the
    // activity columns draw nothing for them.
    if (m.kind == kProgramChange) {
        if (showPatchChangesOption) ShowPlayedPatch(m.row, m.data1);
        return;
    }
    if (m.kind == kControlChange && m.data1 == kControllerPan) {
        ShowPlayedPan(m.row, m.data2);
        return;
    }
    if (m.kind == kControlChange && m.data1 == kControllerVolume) {
        ShowPlayedVolume(m.row, m.data2);
        return;
    }
    // The remainder picks the colour by note name: notes 60 and 72 both give index 0. For other
    // messages data1 merely selects one of the twelve.
    HBRUSH colour = CreateSolidBrush(activityColours[m.data1 % 12]);
    HBRUSH grey = CreateSolidBrush(kCellClear);
    HDC hdc = GetDC(mainWindow);
    if (hdc) {
        HGDIOBJ old = SelectObject(hdc, grey);
        switch (m.kind) {
        // The cell is cleared first, or a shorter bar would leave the end of a longer one
        // standing. The bar is a fifth of data2 wide: 100 gives 20.
        case 0x90:
            Rectangle(hdc, kActivityMiddle, y, kTrackLeft, bottom);
            SelectObject(hdc, colour);
            Rectangle(hdc, kActivityMiddle, y, kActivityMiddle + m.data2 / 5, bottom);
            break;
        case 0x80:
            Rectangle(hdc, kActivityMiddle, y, kTrackLeft, bottom);
            break;
        // Other kinds fill the left column, which stays coloured until another message or a
        // repaint covers it.
        default:
            SelectObject(hdc, colour);
            Rectangle(hdc, kActivityLeft, y, kActivityMiddle, bottom);
            break;
        }
        SelectObject(hdc, old);
        ReleaseDC(mainWindow, hdc);
    }
    DeleteObject(colour);
    DeleteObject(grey);
}

void topRowTick() {
    if (!trackList) return;
    const auto top = static_cast<short>(SendMessage(trackList, LB_GETTOPINDEX, 0, 0));
    // An unchanged top row ends the tick here, so the timer causes no repaint unless the table has
    // scrolled.
    if (top < 0 || top == firstVisibleRow) return;
    firstVisibleRow = top;
    // Cells drawn for the old rows since the scroll go with the repaint.
    InvalidateRect(mainWindow, &activityRect, FALSE);
}

void animationTick(HWND hwnd) {
    if (!animationShown()) return;
    HDC hdc = GetDC(hwnd);
    if (hdc) {
        DrawBitmap(hdc, animationBitmaps[animationFrame],
                   windowWidthForAnimation() - kAnimationRight, kAnimationTop);
        ReleaseDC(hwnd, hdc);
    }
    // Runs 0, 1, 2, 3 and back to 0, so the index stays inside animationBitmaps; it stands still
    // while the window is too narrow.
    animationFrame = static_cast<short>((animationFrame + 1) % 4);
}
