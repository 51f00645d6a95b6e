/*
 * Divides the client area between the track table and the song list, and lets the user move the
 * border between them. computeLayout does the arithmetic without touching a window;
 * LayoutMainWindow copies its result into the shared layout variables and moves the controls. The
 * splitter functions read those variables to find the band, and a finished drag goes back through
 * LayoutMainWindow with the new trackRows.
 */
#include "app/layout.h"

#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <algorithm>

namespace {
constexpr int kBelowTrackTable = 60; // what a size change leaves below the track table
constexpr int kSongListGap = 10;     // between the track table and the song list, and below it
constexpr int kMinRows = 2;
constexpr int kRightmostControl = 540; // patchCombo: 320 + 220
constexpr int kMargin = 10;            // left of the buttons, scrollbars and selectors
} // namespace

// With rows 16 high the height is 130 + 2 * 2 * 16 + 2 * 10 = 214; smaller rows can fall back to
// kMinLayoutHeight.
SIZE minimumClientSize(int rowHeight) {
    rowHeight = std::max(rowHeight, 1);
    const int height = kTrackTop + 2 * kMinRows * rowHeight + 2 * kSongListGap;
    return SIZE{kRightmostControl + kMargin, std::max(height, kMinLayoutHeight)};
}

void limitMainWindowSize(HWND hwnd, MINMAXINFO* info) {
    RECT outer{}, client{};
    if (!info || !GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client)) return;
    const SIZE least = minimumClientSize(lineHeight);
    // A client rectangle starts at 0, 0, so its right and bottom are its width and height; what
    // remains of the outer size is the frame.
    const LONG frameX = (outer.right - outer.left) - client.right;
    const LONG frameY = (outer.bottom - outer.top) - client.bottom;
    info->ptMinTrackSize = POINT{least.cx + frameX, least.cy + frameY};
}

MainLayout computeLayout(int width, int height, int rowHeight, int keptRows) {
    MainLayout l{};
    rowHeight = std::max(rowHeight, 1);
    height = std::max(height, kMinLayoutHeight);
    // Height 480 with rows of 16 and nothing kept: (480 - 130 - 60) / 16 = 18 track rows, and 18
    // also fit. The song list then starts at 130 + 288 + 10 = 428 and gets (480 - 428 - 10) / 16 =
    // 2 rows.
    int rows = keptRows > 0 ? keptRows : (height - kTrackTop - kBelowTrackTable) / rowHeight;
    // The song list's two rows and the gaps around it must fit below.
    const int fitting = (height - kTrackTop - 2 * kSongListGap - kMinRows * rowHeight) / rowHeight;
    // The lower bound is applied last and wins: in a very low window both tables keep two rows,
    // even if they reach past the bottom.
    rows = std::max(std::min(rows, fitting), kMinRows);
    l.trackRows = rows;
    l.trackWidth = width - kTrackLeft - 20;
    l.trackHeight = rowHeight * rows;
    l.songLeft = kActivityLeft;
    l.songTop = kTrackTop + l.trackHeight + kSongListGap;
    l.songRows = std::max((height - l.songTop - kSongListGap) / rowHeight, kMinRows);
    l.songWidth = width - 20 - 20;
    l.songHeight = rowHeight * l.songRows;
    l.cellTop = kTrackTop + rowHeight + 2;
    l.activityBottom = kTrackTop + l.trackHeight;
    l.activityRect = {kActivityLeft, kTrackTop, kTrackLeft, l.activityBottom};
    return l;
}

void LayoutMainWindow(int width, int height, int keepRows) {
    GetWindowRect(mainWindow, &windowRect);
    const MainLayout l = computeLayout(width, height, lineHeight, keepRows ? trackRows : 0);
    trackRows = static_cast<short>(l.trackRows);
    trackTableWidth = static_cast<short>(l.trackWidth);
    trackTableHeight = static_cast<short>(l.trackHeight);
    songListLeft = static_cast<short>(l.songLeft);
    songListTop = static_cast<short>(l.songTop);
    songListWidth = static_cast<short>(l.songWidth);
    songListHeight = static_cast<short>(l.songHeight);
    songRows = static_cast<short>(l.songRows);
    cellTop = static_cast<short>(l.cellTop);
    activityBottom = static_cast<short>(l.activityBottom);
    activityRect = l.activityRect;
    if (trackList)
        SetWindowPos(trackList, nullptr, kTrackLeft, kTrackTop, l.trackWidth, l.trackHeight,
                     SWP_NOZORDER);
    if (headerText)
        SetWindowPos(headerText, nullptr, kTrackLeft, kTrackTop - lineHeight, l.trackWidth,
                     lineHeight, SWP_NOZORDER);
    if (songList)
        SetWindowPos(songList, nullptr, l.songLeft, l.songTop, l.songWidth, l.songHeight,
                     SWP_NOZORDER);
}

namespace {
bool insideSplitter(int y) {
    return y > kTrackTop + trackTableHeight && y < songListTop;
}
} // namespace

void splitterMouseMove(HWND hwnd, int y) {
    const short hover = insideSplitter(y) ? 1 : 0;
    // During a drag neither cursor nor capture changes, so the mouse may leave the band and its
    // button release still arrives here.
    if (hover != splitterHover && !splitterDragging) {
        if (hover) {
            SetCapture(hwnd);
            SetCursor(LoadCursor(nullptr, IDC_SIZENS));
        } else {
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
            ReleaseCapture();
        }
    }
    splitterHover = hover;
}

void splitterButtonDown(int y) {
    if (insideSplitter(y)) splitterDragging = 1;
}

void splitterButtonUp(HWND hwnd, int y) {
    // A release above kSplitterMinY changes nothing. Otherwise the row count is rounded down: y =
    // 300 with rows of 16 gives (300 - 130) / 16 = 10.
    if (splitterDragging && y >= kSplitterMinY && lineHeight > 0) {
        trackRows = static_cast<short>((y - kTrackTop) / lineHeight);
        RECT client{};
        GetClientRect(hwnd, &client);
        // LayoutMainWindow keeps the song list's two rows in view, however
        // far below the window the button was released.
        LayoutMainWindow(client.right - client.left, client.bottom - client.top, 1);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    splitterDragging = 0;
    // A drag that ended off the band gives the mouse back; otherwise the
    // capture taken on entering the band would stay until the next visit.
    if (!insideSplitter(y) && GetCapture() == hwnd) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        ReleaseCapture();
        splitterHover = 0;
    }
}
