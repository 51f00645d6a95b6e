// Fonts, text metrics and text output.
#pragma once

#include "platform/gdi/gdi_types.h"

// Faces "MS Sans Serif", "Helv", "System" (and an empty face with the swiss
// family) map to the installed sans font; others are taken when installed,
// else chosen by the family bits. Heights are pixels.
HFONT CreateFontIndirect(const LOGFONT* font);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);
// Text is bytes: UTF-8 when it is valid UTF-8, else Latin-1. It ends after
// `count` bytes or at a zero byte, whichever comes first; a count of -1
// takes the text up to its terminating zero.
BOOL GetTextExtentPoint(HDC hdc, const char* text, int count, SIZE* size);
// The extent packed as width in the low word, height in the high word.
DWORD GetTextExtent(HDC hdc, const char* text, int count);
// Draws text with its cell's top left at (x, y), in the text colour, over the
// background colour when the background mode is OPAQUE.
BOOL TextOut(HDC hdc, int x, int y, const char* text, int count);
int GetTextFace(HDC hdc, int size, char* face);

namespace platform::gdi {

// A font kept for the process's life: one per distinct LOGFONT (faces
// compared ignoring case), shared by all who ask for it, not counted in the
// object table, and never deleted (DeleteObject does nothing to it). For
// fonts that many windows use, such as a dialog template's. Null for a null
// LOGFONT.
HFONT SharedFont(const LOGFONT* font);

// The dialog base units of a font (as GetDialogBaseUnits gives them for the
// system font): x is the average width of the 52 letters, rounded, y the cell
// height. A dialog unit is x / 4 pixels across and y / 8 pixels down. A null
// font means the system font. {0, 0} for a bad handle.
SIZE DialogBaseUnits(HFONT font);

} // namespace platform::gdi
