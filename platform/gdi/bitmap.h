// Bitmaps and icons: the program's pictures, registered by name at start.
#pragma once

#include "platform/gdi/gdi_types.h"

// Bitmap and icon resources are found by name, ignoring case; the instance
// is not looked at. Each LoadBitmap gives a new bitmap that its caller deletes.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Icons are shared: each LoadIcon of a name gives the same handle, which is
// never deleted. Null when no such icon is registered.
HICON LoadIcon(HINSTANCE instance, const char* name);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

namespace platform::gdi {

// The program's pictures, registered at start (before the first LoadBitmap or
// LoadIcon of that name): `argb` holds width x height pixels, row by row from
// the top, each 0xAARRGGBB. The pixels are copied. A name registered again
// replaces the picture for later loads. False for a bad name or size
// (0 < width, height <= 4096).
bool RegisterBitmapResource(const char* name, int width, int height, const std::uint32_t* argb);
bool RegisterIconResource(const char* name, int width, int height, const std::uint32_t* argb);

} // namespace platform::gdi
