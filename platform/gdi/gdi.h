// Drawing: display contexts, pens, brushes, fonts, text, lines, rectangles and
// bitmaps. What a window draws goes into a kept image per window (the size of
// its client area), which the presenter shows; see gdi_qt.h for the image.
//
// Every handle is checked against the object table: a null, stale or forged
// handle, or one of the wrong kind, makes the call fail (FALSE, 0 or null)
// and never crashes. Objects are deleted by whoever created them; deleting an
// object that is selected into a display context is refused. Stock objects
// need no deleting, and deleting one does nothing.
//
// All calls are made on the thread that owns the windows.
#pragma once

#include "platform/user/user.h"
#include "platform/wintypes.h"

#include <cstdint>

// Handles. Pens, brushes, fonts and bitmaps are all drawing objects, so each
// converts to HGDIOBJ; the types exist only to be pointed to.
struct HGDIOBJ__ {};
using HGDIOBJ = HGDIOBJ__*;
struct HPEN__ : HGDIOBJ__ {};
using HPEN = HPEN__*;
struct HBRUSH__ : HGDIOBJ__ {};
using HBRUSH = HBRUSH__*;
struct HFONT__ : HGDIOBJ__ {};
using HFONT = HFONT__*;
struct HBITMAP__ : HGDIOBJ__ {};
using HBITMAP = HBITMAP__*;
struct HDC__;
using HDC = HDC__*;
struct HICON__;
using HICON = HICON__*;
// The program's instance: resources are the program's own, so the value is
// not looked at (any value, null included, names the program).
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

#ifndef QUARN_POINT_SIZE_DEFINED
#define QUARN_POINT_SIZE_DEFINED
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
#endif

// Colours: 0x00bbggrr.
using COLORREF = DWORD;
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}
// Returned by the colour setters on failure.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Brush styles (LOGBRUSH::lbStyle).
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Mapping modes: only MM_TEXT (one logical unit is one pixel, y downwards).
constexpr int MM_TEXT = 1;

// Raster operations of BitBlt.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Fonts.
constexpr int LF_FACESIZE = 32;
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OEM_CHARSET = 255;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
// Pitch (low two bits) and family (high four bits) of lfPitchAndFamily.
constexpr BYTE DEFAULT_PITCH = 0x00;
constexpr BYTE FIXED_PITCH = 0x01;
constexpr BYTE VARIABLE_PITCH = 0x02;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;
// tmPitchAndFamily: this bit is set for a variable-pitch font (the name is
// historical and means the opposite).
constexpr BYTE TMPF_FIXED_PITCH = 0x01;

struct LOGFONT {
    LONG lfHeight; // < 0: character height in pixels; > 0: cell height; 0: default
    LONG lfWidth;  // average character width, 0 for the face's own
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight; // FW_*
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

// Metrics of the font selected into a display context, from the real font:
// tmHeight = tmAscent + tmDescent is the cell height, tmInternalLeading the
// part of it above the character height, tmAveCharWidth the face's average
// character width and tmMaxCharWidth its widest advance.
struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth; // x is the width
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    std::uintptr_t lbHatch;
};

struct BITMAP {
    LONG bmType; // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits; // always null: the bits are not handed out
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase; // FALSE: BeginPaint has erased what needed erasing
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// --- Display contexts ---

// Starts painting a window: the context draws into the window's kept image,
// clipped to the update rectangle (rcPaint), which is then validated. When
// the update asked for erasing, the update rectangle is first filled with
// the window class's background brush. Null for a bad window.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A context for drawing into the window's kept image outside WM_PAINT (the
// whole client area). GetDC(nullptr) gives a context that has no image: text
// metrics work, drawing draws nothing.
HDC GetDC(HWND hwnd);
// Returns 1 when hdc was got by GetDC for hwnd, else 0.
int ReleaseDC(HWND hwnd, HDC hdc);
// A memory context (hdc may be null) with a 1 x 1 bitmap of its own
// selected; select a bitmap to draw into it or to copy from it.
HDC CreateCompatibleDC(HDC hdc);
// For contexts of CreateCompatibleDC only. The objects selected into it stay
// (their creators delete them).
BOOL DeleteDC(HDC hdc);

// Selects a pen, brush, font or bitmap; returns the one it replaces, or null
// on failure. A bitmap goes only into a memory context, and into one at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONT or BITMAP) into
// buffer; returns the number of bytes copied (with a null buffer: the size
// needed), 0 on failure or when size is too small.
int GetObject(HGDIOBJ object, int size, void* buffer);

int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetMapMode(HDC hdc, int mode); // MM_TEXT only; returns the previous mode or 0
int GetMapMode(HDC hdc);
BOOL DPtoLP(HDC hdc, POINT* points, int count);
BOOL LPtoDP(HDC hdc, POINT* points, int count);

// --- Pens and brushes ---

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// --- Lines and areas ---

// Moves the current position; MoveTo returns the previous one packed as
// x in the low word, y in the high word.
DWORD MoveTo(HDC hdc, int x, int y);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
// Draws with the selected pen from the current position up to, but not
// including, (x, y), which becomes the current position.
BOOL LineTo(HDC hdc, int x, int y);
// The outline with the selected pen, the inside with the selected brush; the
// right and bottom edges are excluded (the outline covers left..right-1,
// top..bottom-1).
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// Fills left..right-1, top..bottom-1 with the brush; no outline. Returns 0 on failure.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel border just inside rect with the brush.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// --- Fonts and text ---

// Faces "MS Sans Serif", "Helv", "System" (and an empty face with the swiss
// family) map to the installed sans font; others are taken when installed,
// else chosen by the family bits. Heights are pixels.
HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);
// Text is bytes: UTF-8 when it is valid UTF-8, else Latin-1. A count of -1
// takes the text up to its terminating zero.
BOOL GetTextExtentPoint(HDC hdc, const char* text, int count, SIZE* size);
// The extent packed as width in the low word, height in the high word.
DWORD GetTextExtent(HDC hdc, const char* text, int count);
// Draws text with its cell's top left at (x, y), in the text colour, over the
// background colour when the background mode is OPAQUE.
BOOL TextOut(HDC hdc, int x, int y, const char* text, int count);
int GetTextFace(HDC hdc, int size, char* face);

// --- Bitmaps and icons ---

// Bitmap and icon resources are found by name, ignoring case; the instance
// is not looked at. Each LoadBitmap gives a new bitmap that its caller deletes.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Copies width x height pixels from (srcX, srcY) of src to (x, y) of dst.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Icons are shared: each LoadIcon of a name gives the same handle, which is
// never deleted. Null when no such icon is registered.
HICON LoadIcon(HINSTANCE instance, const char* name);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

// --- Resources ---

// Free share, in percent, of the tables behind the windows and the drawing
// objects (GFSR_SYSTEMRESOURCES: the smaller of the two).
constexpr UINT GFSR_SYSTEMRESOURCES = 0;
constexpr UINT GFSR_GDIRESOURCES = 1;
constexpr UINT GFSR_USERRESOURCES = 2;
UINT GetFreeSystemResources(UINT kind);

namespace platform::gdi {

// The program's pictures, registered at start (before the first LoadBitmap or
// LoadIcon of that name): `argb` holds width x height pixels, row by row from
// the top, each 0xAARRGGBB. The pixels are copied. A name registered again
// replaces the picture for later loads. False for a bad name or size
// (0 < width, height <= 4096).
bool registerBitmapResource(const char* name, int width, int height, const std::uint32_t* argb);
bool registerIconResource(const char* name, int width, int height, const std::uint32_t* argb);

// Free share, in percent (0..100), of the drawing-object table; stock
// objects and shared icons do not count.
int freeObjectPercent();
// Live drawing objects (pens, brushes, fonts, bitmaps, display contexts),
// for leak checks.
int liveObjectCount();
// Capacity of the drawing-object table.
constexpr int kObjectCapacity = 4096;

// The dialog base units of a font (as GetDialogBaseUnits gives them for the
// system font): x is the average width of the 52 letters, rounded, y the cell
// height. A dialog unit is x / 4 pixels across and y / 8 pixels down. A null
// font means the system font. {0, 0} for a bad handle.
SIZE dialogBaseUnits(HFONT font);

} // namespace platform::gdi
