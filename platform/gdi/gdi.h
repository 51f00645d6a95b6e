// Drawing: display contexts, pens, brushes, fonts, text, lines, rectangles and
// bitmaps. What a window draws goes into a kept image per window (the size of
// its client area), which the presenter shows; see gdi_qt.h for the image.
#pragma once

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
