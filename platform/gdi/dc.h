// Display contexts: painting a window, drawing outside painting, memory
// contexts, and the attributes a context keeps.
#pragma once

#include "platform/gdi/gdi_types.h"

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

int SetBkMode(HDC hdc, int mode);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetMapMode(HDC hdc, int mode); // MM_TEXT only; returns the previous mode or 0
int GetMapMode(HDC hdc);
BOOL DPtoLP(HDC hdc, POINT* points, int count);
