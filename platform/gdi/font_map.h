// How a LOGFONT becomes a real font: the face it maps to, its pixel size and
// its metrics; and how the bytes of a text become characters.
#pragma once

#include "platform/gdi/gdi_state.h"

#include <QString>

namespace platform::gdi::detail {

// The font record of `log`, with its metrics taken from the real font.
Font MakeFont(const LOGFONT& log);
// The LOGFONT of a stock font (OEM_FIXED_FONT ... DEFAULT_GUI_FONT).
LOGFONT StockFontLog(int index);
// Text as it is shown: UTF-8 when valid, else Latin-1; it ends at `count`
// bytes or at a zero byte, whichever comes first (count -1: at the zero).
QString DecodeText(const char* text, int count);

} // namespace platform::gdi::detail
