// The drawing layer's Qt side, for the presenter and for tests: the kept
// image of each window, what changed in it, and the Qt form of fonts,
// brushes, bitmaps and icons.
#pragma once

#include "platform/gdi/gdi.h"

#include <QColor>
#include <QFont>
#include <QImage>

namespace platform::gdi {

// Connects the drawing layer to the window model (window resizes and
// destruction, dialog base units; the first GetDC or BeginPaint does this
// too) and makes sure a QGuiApplication exists:
// when none does, one is made with the "offscreen" platform unless
// QT_QPA_PLATFORM names another. A program that wants its own QApplication
// creates it before the first drawing call. Safe to call more than once.
void Install();

// The kept image of a window: the size of its client area, format
// ARGB32_Premultiplied; pixels the window never drew are transparent (0).
// Null when the window has drawn nothing yet or is not a window. The pointer
// is valid until the next drawing call or resize of that window.
const QImage* WindowImage(HWND hwnd);

// Called when a context of `hwnd` that drew is given back (EndPaint,
// ReleaseDC), once, with the bounding rectangle of what it changed, in
// client pixels; and with the whole image when the image was resized. A
// context that drew nothing reports nothing. Called with no lock held, on
// the drawing thread. One hook; null removes it.
using ChangeHook = void (*)(HWND hwnd, const RECT& changed, void* context);
void SetChangeHook(ChangeHook hook, void* context);

// The Qt font an HFONT stands for (pixel size, weight, italic...); false for
// a bad handle. The presenter applies WM_SETFONT fonts with it.
bool FontOf(HFONT font, QFont* out);
// The colour of a solid brush; false for a bad or hollow brush.
bool BrushColor(HBRUSH brush, QColor* out);
// The pixels of a bitmap or an icon; null for a bad handle. Valid until the
// bitmap is deleted or drawn into.
const QImage* BitmapImage(HBITMAP bitmap);
const QImage* IconImage(HICON icon);

// The window's image is dropped (the window was destroyed); the window model's
// destroy hook calls it, and tests may.
void ForgetWindow(HWND hwnd);
// The window's client area changed size: its image follows, keeping its
// content at the top left. The window model's resize hook calls it.
void WindowResized(HWND hwnd);

} // namespace platform::gdi
