// Handles, records and constants of the drawing layer.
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
#include "platform/win_types.h"

#include <cstdint>

// Handles. Pens, brushes, fonts and bitmaps are all drawing objects, so each
// converts to HGDIOBJ; the types exist only to be pointed to. HDC, HICON,
// HINSTANCE, POINT and SIZE come with the window model (user.h), which
// declares HBRUSH and HFONT for its own use; they are defined here.
struct HGDIOBJ__ {};
using HGDIOBJ = HGDIOBJ__*;
struct HPEN__ : HGDIOBJ__ {};
using HPEN = HPEN__*;
struct HBRUSH__ : HGDIOBJ__ {};
struct HFONT__ : HGDIOBJ__ {};
struct HBITMAP__ : HGDIOBJ__ {};
using HBITMAP = HBITMAP__*;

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
constexpr COLORREF CLR_INVALID = 0x80000000;

// Pen styles.
constexpr int PS_SOLID = 1;
constexpr int PS_DASH = 2;
constexpr int PS_DOT = 3;
constexpr int PS_DASHDOT = 4;
constexpr int PS_DASHDOTDOT = 5;
constexpr int PS_NULL = 6;
constexpr int PS_INSIDEFRAME = 7;

// Brush styles (LOGBRUSH::lbStyle).
constexpr UINT BS_SOLID = 1;
constexpr UINT BS_NULL = 2;
constexpr UINT BS_HOLLOW = BS_NULL;

// Stock objects.
constexpr int WHITE_BRUSH = 100;
constexpr int LTGRAY_BRUSH = 101;
constexpr int GRAY_BRUSH = 102;
constexpr int DKGRAY_BRUSH = 103;
constexpr int BLACK_BRUSH = 104;
constexpr int NULL_BRUSH = 105;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 110;
constexpr int BLACK_PEN = 111;
constexpr int NULL_PEN = 112;
constexpr int SYSTEM_FONT = 120;
constexpr int ANSI_VAR_FONT = 121;
constexpr int ANSI_FIXED_FONT = 122;
constexpr int OEM_FIXED_FONT = 123;
constexpr int SYSTEM_FIXED_FONT = 124;
constexpr int DEVICE_DEFAULT_FONT = 125;
constexpr int DEFAULT_GUI_FONT = 126;

// Background modes.
constexpr int TRANSPARENT = 2;
constexpr int OPAQUE = 1;

// Mapping modes: only MM_TEXT (one logical unit is one pixel, y downwards).
constexpr int MM_TEXT = 10;

// Raster operations of BitBlt.
constexpr DWORD SRCCOPY = 1;
constexpr DWORD SRCPAINT = 2;
constexpr DWORD SRCAND = 3;
constexpr DWORD SRCINVERT = 4;
constexpr DWORD PATCOPY = 5;
constexpr DWORD DSTINVERT = 6;
constexpr DWORD BLACKNESS = 7;
constexpr DWORD WHITENESS = 8;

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
constexpr BYTE DEFAULT_CHARSET = 2;
constexpr BYTE OEM_CHARSET = 3;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 5;
constexpr BYTE OUT_STROKE_PRECIS = 6;
constexpr BYTE OUT_TT_PRECIS = 7;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 3;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 5;
constexpr BYTE NONANTIALIASED_QUALITY = 6; // text drawn without smoothing
constexpr BYTE ANTIALIASED_QUALITY = 7;
// Pitch (low two bits) and family (high four bits) of lfPitchAndFamily.
constexpr BYTE DEFAULT_PITCH = 0x00;
constexpr BYTE FIXED_PITCH = 0x03;
constexpr BYTE VARIABLE_PITCH = 0x02;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x30;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x40;
constexpr BYTE FF_SCRIPT = 0x50;
constexpr BYTE FF_DECORATIVE = 0x60;
// tmPitchAndFamily: this bit is set for a variable-pitch font (the name is
// historical and means the opposite).
constexpr BYTE TMPF_FIXED_PITCH = 0x08;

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
