// The main window's layout: the track table and the song list sized to the
// client area, and the splitter between them.
#pragma once

#include "platform/user/user.h"

// Fixed geometry, client pixels.
constexpr int kTrackLeft = 70;
constexpr int kTrackTop = 130;
constexpr int kActivityLeft = 20;
constexpr int kActivityMiddle = 45;
constexpr int kMinLayoutHeight = 194;
constexpr int kSplitterMinY = 161;

// What a layout computes for a client area.
struct MainLayout {
    int trackRows;
    int trackWidth, trackHeight;
    int songLeft, songTop, songWidth, songHeight, songRows;
    int cellTop, activityBottom;
    RECT activityRect;
};

// The layout of a client area `width` x `height` with rows `lineHeight`
// high. `keptRows` > 0 keeps that many track rows (the splitter's choice),
// 0 gives the track table all the height but 60 pixels. Either way the
// track table is lowered so that the song list's two rows stay inside the
// client area, and it keeps at least two rows.
MainLayout computeLayout(int width, int height, int lineHeight, int keptRows);

// The smallest client area in which every control is whole: the fixed
// controls up to the patch selector's right edge (540) with the left
// margin again on the right, and two rows of the track table and of the
// song list with their gaps.
SIZE minimumClientSize(int lineHeight);

// WM_GETMINMAXINFO: the smallest outer size is the minimum client area with
// the window's frame.
void limitMainWindowSize(HWND hwnd, MINMAXINFO* info);

// Lays out trackList, headerText and songList for that client area and
// stores the layout variables; a non-zero keepRows keeps trackRows.
void LayoutMainWindow(int width, int height, int keepRows);

// The splitter: the band between the track table's bottom and the song
// list's top. y is the signed client y of the mouse message.
void splitterMouseMove(HWND hwnd, int y);
void splitterButtonDown(int y);
void splitterButtonUp(HWND hwnd, int y);
