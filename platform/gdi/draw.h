// Lines, rectangles, pixels and block copies into a display context.
#pragma once

#include "platform/gdi/gdi_types.h"

// Moves the current position; MoveTo returns the previous one packed as
// x in the low word, y in the high word.
DWORD MoveTo(HDC hdc, int x, int y);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
// Draws with the selected pen from the current position up to, but not
// including, (x, y), which becomes the current position.
BOOL LineTo(HDC hdc, int x, int y);
// The outline with the selected pen, the inside with the selected brush; the
// right and bottom edges are excluded (the outline covers left..right-1,
// top..bottom-1). A pen wider than one pixel draws inside that frame; with
// the null pen the inside reaches left..right-2, top..bottom-2.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// Fills left..right-1, top..bottom-1 with the brush; no outline. Returns 0 on failure.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel border just inside rect with the brush.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// Copies width x height pixels from (srcX, srcY) of src to (x, y) of dst.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
