// What the main window draws itself: the background lines, the activity
// columns beside the track table and the animation while a song plays.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

// The four animation frames, loaded with the window.
extern HBITMAP animationBitmaps[4];
// The activity cells' colours, one per note of the octave.
extern COLORREF activityColours[12];

// Fills activityColours, one colour per note of the octave.
void fillActivityColours();

// Copies `bitmap` at its own size to (x, y) of `hdc`. Returns 1, or 0 when
// the bitmap or the context is bad.
int DrawBitmap(HDC hdc, HBITMAP bitmap, int x, int y);

// WM_PAINT of the main window.
void paintMainWindow(HWND hwnd);

// An engine notification of a sent channel message, as posted: data2 in
// bits 0-7, the track's row in bits 8-15, data1 in bits 16-23 and the status
// without its channel in bits 24-31.
struct ActivityMessage {
    int data1, data2, row, kind;
};
ActivityMessage unpackActivity(LPARAM lParam);

// The cell of `row` in the activity columns, or false when the row is not
// visible below the caption row (the first visible row never has a cell).
bool activityCellTop(int row, int* top);

// NOTIFY_EVENT_SENT: draws straight into the window's image.
void ShowActivity(LPARAM lParam);

// Timer 1: follows the track table's scrolling.
void topRowTick();
// Timer 2: the next animation frame.
void animationTick(HWND hwnd);
