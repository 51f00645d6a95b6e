// Drawing objects: pens, brushes, stock objects, selecting and deleting,
// and the share of the object table that is free.
#pragma once

#include "platform/gdi/gdi_types.h"

// Selects a pen, brush, font or bitmap; returns the one it replaces, or null
// on failure. A bitmap goes only into a memory context, and into one at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONT or BITMAP) into
// buffer; returns the number of bytes copied (with a null buffer: the size
// needed), 0 on failure or when size is too small.
int GetObject(HGDIOBJ object, int size, void* buffer);

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);

// Free share, in percent, of the tables behind the windows and the drawing
// objects (GFSR_SYSTEMRESOURCES: the smaller of the two).
constexpr UINT GFSR_SYSTEMRESOURCES = 1;
constexpr UINT GFSR_GDIRESOURCES = 2;
constexpr UINT GFSR_USERRESOURCES = 3;
UINT GetFreeSystemResources(UINT kind);

namespace platform::gdi {

// Free share, in percent (0..100), of the drawing-object table; stock
// objects and shared icons do not count.
int FreeObjectPercent();
// Live drawing objects (pens, brushes, fonts, bitmaps, display contexts),
// for leak checks.
int LiveObjectCount();
// Capacity of the drawing-object table.
constexpr int kObjectCapacity = 4096;

} // namespace platform::gdi
