// Lines, rectangles, pixels and block copies. One-pixel lines and the edges
// of rectangles are set pixel by pixel, so they land exactly where the
// coordinates say (no smoothing, the end point of a line excluded).
#include "platform/gdi/draw.h"

#include "platform/gdi/gdi_state.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

using namespace platform::gdi::detail;

namespace {

// Draws lines, rectangles, single pixels and block copies straight into the 32-bit pixels of a
// context's image. The drawing calls take the state's lock, then CanvasOf turns the handle into a
// Canvas: the context, its target image and the clip. Shapes are cut to that clip, written, and
// passed to NoteChange, which is how a window learns what to show again. A context without an
// image still accepts most calls and keeps its current position up to date. Every pixel written
// directly has full alpha.
QRgb Opaque(COLORREF color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// Fills `area` (already clipped to the image) with one colour.
void Fill(QImage& image, const QRect& area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The rows are addressed as QRgb, so the target image must hold 32 bits per pixel.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + area.left(), line + area.left() + area.width(), colour);
    }
}

// Where one call draws. It points into the shared state, so it may be used only while the lock
// that covered CanvasOf is held.
struct Canvas {
    Dc* dc = nullptr;
    QImage* image = nullptr; // null: nothing to draw into
    QRect clip;

    void fillArea(const QRect& area, QRgb colour) {
        if (!image) return;
        const QRect r = area.intersected(clip);
        if (r.isEmpty()) return;
        Fill(*image, r, colour);
        NoteChange(*dc, r);
    }
    // Clips but records no change, which spares a NoteChange per pixel; ThinLine and SetPixel note
    // what they plotted.
    void plot(int x, int y, QRgb colour) {
        if (!image || !clip.contains(x, y)) return;
        reinterpret_cast<QRgb*>(image->scanLine(y))[x] = colour;
    }
};

// The context's canvas under the lock; false for a bad context.
bool CanvasOf(HDC hdc, Canvas* canvas) {
    Dc* dc = GdiState().find<Dc>(hdc);
    if (!dc) return false;
    canvas->dc = dc;
    canvas->image = TargetOf(*dc);
    // Without an image the clip stays empty; callers test image before they touch pixels.
    if (canvas->image) canvas->clip = ClipOf(*dc, *canvas->image);
    return true;
}

// On and off runs of the styled pens, in pixels.
std::span<const int> PatternOf(int style) {
    // Entries alternate between on and off, starting with on. Each table needs an even length, or
    // the on/off parity would flip when the pattern wraps round.
    static constexpr int kDash[] = {18, 6};
    static constexpr int kDot[] = {3, 3};
    static constexpr int kDashDot[] = {9, 6, 3, 6};
    static constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH:
        return kDash;
    case PS_DOT:
        return kDot;
    case PS_DASHDOT:
        return kDashDot;
    case PS_DASHDOTDOT:
        return kDashDotDot;
    // Other styles give an empty pattern, which ThinLine draws as a solid line.
    default:
        return {};
    }
}

// A one-pixel line from (x0, y0) up to but not including (x1, y1). Gaps of
// a styled pen get the background colour when the mode is OPAQUE.
void ThinLine(Canvas& c, const Pen& pen, int x0, int y0, int x1, int y1) {
    const QRgb colour = Opaque(pen.color);
    const QRgb gapColour = Opaque(c.dc->bkColor);
    const bool fillGaps = c.dc->bkMode == OPAQUE;
    const std::span<const int> pattern = PatternOf(pen.style);
    std::size_t run = 0;
    // Pixels left in the current run. PS_DOT draws pixels 0 to 2, leaves 3 to 5 as a gap and
    // starts again at 6.
    int left = pattern.empty() ? 0 : pattern[0];
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // Bresenham's error term, with dy kept negative so that one loop serves all directions. From
    // (0,0) to (4,2) it starts at 4 - 2 = 2 and plots (0,0), (1,1), (2,1), (3,2), then stops on
    // reaching (4,2).
    int err = dx + dy;
    int x = x0;
    int y = y0;
    QRect touched;
    // Testing before plotting leaves out the end point, so a line whose ends coincide draws
    // nothing.
    while (x != x1 || y != y1) {
        const bool on = pattern.empty() || run % 2 == 0;
        if (on || fillGaps) {
            c.plot(x, y, on ? colour : gapColour);
            // Grows to the bounding box of the plotted pixels, which may still lie outside the
            // clip; the clip is applied once after the loop.
            touched |= QRect(x, y, 1, 1);
        }
        // The pattern advances for clipped pixels and unfilled gaps too, so the dashes don't shift
        // with the clip.
        if (!pattern.empty() && --left == 0) {
            run = (run + 1) % pattern.size();
            left = pattern[run];
        }
        // Both tests use the same e2, taken before err changes, so one step can move in x and y
        // together, which makes the diagonal moves.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (c.image) NoteChange(*c.dc, touched.intersected(c.clip));
}

void WideLine(Canvas& c, const Pen& pen, int x0, int y0, int x1, int y1) {
    if (!c.image) return;
    QPainter p(c.image);
    // QPainter knows nothing of the context's clip, so it must be set before drawing.
    p.setClipRect(c.clip);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // A wide pen is drawn solid whatever its style, with flat caps that don't reach past the end
    // points.
    p.setPen(QPen(ToQColor(pen.color), pen.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawLine(x0, y0, x1, y1);
    const int w = pen.width;
    // A generous bound: the stroke reaches about half the pen width to either side, and the box
    // grows by the full width.
    const QRect box = QRect(QPoint(std::min(x0, x1), std::min(y0, y1)),
                            QPoint(std::max(x0, x1), std::max(y0, y1)))
                          .adjusted(-w, -w, w, w);
    NoteChange(*c.dc, box.intersected(c.clip));
}

void Line(Canvas& c, const Pen& pen, int x0, int y0, int x1, int y1) {
    if (pen.style == PS_NULL) return;
    // Widths of 1 or less take the pixel-exact path, the only one that honours dash patterns.
    if (pen.width > 1)
        WideLine(c, pen, x0, y0, x1, y1);
    else
        ThinLine(c, pen, x0, y0, x1, y1);
}

// Puts swapped edges in order, keeping right and bottom exclusive: left 5 and right 2 give columns
// 2 to 4. Equal edges give an empty rectangle.
QRect Normalized(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

bool NeedsSource(DWORD rop) {
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT;
}

// The complete set BitBlt accepts; the four added here need no source context.
bool KnownRop(DWORD rop) {
    return NeedsSource(rop) || rop == PATCOPY || rop == DSTINVERT || rop == BLACKNESS ||
           rop == WHITENESS;
}

// Combines the colour bits and sets alpha to 0xFF again, since XOR of two opaque pixels would
// leave alpha 0. BitBlt copies SRCCOPY rows whole and doesn't come here for them.
QRgb Combine(DWORD rop, QRgb source, QRgb target) {
    switch (rop) {
    case SRCPAINT:
        return 0xFF000000 | ((source | target) & 0xFFFFFF);
    case SRCAND:
        return 0xFF000000 | (source & target & 0xFFFFFF);
    case SRCINVERT:
        return 0xFF000000 | ((source ^ target) & 0xFFFFFF);
    default:
        return source;
    }
}

} // namespace

DWORD MoveTo(HDC hdc, int x, int y) {
    POINT old{};
    // MoveToEx takes the lock itself. A return of 0 is ambiguous: it means a bad context or a
    // previous position of (0,0).
    if (!MoveToEx(hdc, x, y, &old)) return 0;
    // Each coordinate is cut to 16 bits: (5, 3) packs as 0x00030005, and -1 becomes 0xFFFF.
    return static_cast<DWORD>(static_cast<WORD>(old.x)) |
           (static_cast<DWORD>(static_cast<WORD>(old.y)) << 16);
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        if (previous) *previous = dc.position;
        dc.position = POINT{x, y};
        return TRUE;
    });
}

BOOL LineTo(HDC hdc, int x, int y) {
    std::lock_guard lock(GdiState().lock);
    Canvas c;
    if (!CanvasOf(hdc, &c)) return FALSE;
    const Pen* pen = GdiState().find<Pen>(c.dc->pen);
    if (pen) Line(c, *pen, c.dc->position.x, c.dc->position.y, x, y);
    // The position moves even when no pen is found or the null pen drew nothing, so a chain of
    // LineTo calls stays connected.
    c.dc->position = POINT{x, y};
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard lock(GdiState().lock);
    Canvas c;
    if (!CanvasOf(hdc, &c)) return FALSE;
    const QRect r = Normalized(left, top, right, bottom);
    // An empty rectangle counts as success; only a bad context returns FALSE.
    if (r.isEmpty()) return TRUE;
    const Pen* pen = GdiState().find<Pen>(c.dc->pen);
    const Brush* brush = GdiState().find<Brush>(c.dc->brush);
    const bool outline = pen && pen->style != PS_NULL;
    const int w = outline ? pen->width : 0;
    // Without an outline the inside reaches to the frame's left and top, one
    // pixel short of its right and bottom.
    const QRect inside = outline ? r.adjusted(w, w, -w, -w) : r.adjusted(0, 0, -1, -1);
    // For Rectangle(0, 0, 10, 10) a 3-pixel pen leaves columns 3 to 6 for the brush, and the null
    // pen leaves 0 to 8.
    if (brush && !brush->hollow && !inside.isEmpty()) c.fillArea(inside, Opaque(brush->color));
    if (!outline) return TRUE;
    if (w == 1) {
        const int l = r.left();
        const int t = r.top();
        const int rr = r.right(); // the last column, right - 1
        const int b = r.bottom();
        // The four lines run round the frame, each leaving its end point to the next, so each
        // corner is drawn once. A 4 x 3 frame takes 3 + 2 + 3 + 2 = 10 pixels.
        ThinLine(c, *pen, l, t, rr, t);
        ThinLine(c, *pen, rr, t, rr, b);
        ThinLine(c, *pen, rr, b, l, b);
        ThinLine(c, *pen, l, b, l, t);
        if (r.width() == 1 || r.height() == 1) c.plot(rr, b, Opaque(pen->color));
    } else {
        // A wide pen draws inside the frame.
        const QRgb colour = Opaque(pen->color);
        c.fillArea(QRect(r.left(), r.top(), r.width(), std::min(w, r.height())), colour);
        c.fillArea(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
        c.fillArea(QRect(r.left(), r.top(), std::min(w, r.width()), r.height()), colour);
        c.fillArea(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
    }
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brushHandle) {
    if (!rect) return 0;
    std::lock_guard lock(GdiState().lock);
    Canvas c;
    const Brush* brush = GdiState().find<Brush>(brushHandle);
    if (!brush || !CanvasOf(hdc, &c)) return 0;
    // A hollow brush paints nothing but still returns 1; 0 is kept for a null rect, a bad brush or
    // a bad context.
    if (!brush->hollow) c.fillArea(ToQRect(*rect), Opaque(brush->color));
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brushHandle) {
    if (!rect) return 0;
    std::lock_guard lock(GdiState().lock);
    Canvas c;
    const Brush* brush = GdiState().find<Brush>(brushHandle);
    if (!brush || !CanvasOf(hdc, &c)) return 0;
    const QRect r = ToQRect(*rect);
    if (brush->hollow || r.isEmpty()) return 1;
    const QRgb colour = Opaque(brush->color);
    // Four strips one pixel thick, drawn inside the rectangle. They overlap at the corners, which
    // is harmless because all have the same colour.
    c.fillArea(QRect(r.left(), r.top(), r.width(), 1), colour);
    c.fillArea(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    c.fillArea(QRect(r.left(), r.top(), 1, r.height()), colour);
    c.fillArea(QRect(r.right(), r.top(), 1, r.height()), colour);
    return 1;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::lock_guard lock(GdiState().lock);
    Canvas c;
    // Pixels outside the clip read as CLR_INVALID even if the image has them.
    if (!CanvasOf(hdc, &c) || !c.image || !c.clip.contains(x, y)) return CLR_INVALID;
    return ToColorRef(c.image->pixel(x, y));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    std::lock_guard lock(GdiState().lock);
    Canvas c;
    if (!CanvasOf(hdc, &c) || !c.image || !c.clip.contains(x, y)) return CLR_INVALID;
    c.plot(x, y, Opaque(color));
    // plot doesn't record the change, so it is noted here.
    NoteChange(*c.dc, QRect(x, y, 1, 1));
    return color & 0xFFFFFF;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    if (!KnownRop(rop)) return FALSE;
    std::lock_guard lock(GdiState().lock);
    Canvas target;
    if (!CanvasOf(dst, &target)) return FALSE;
    // Zero or negative sizes draw nothing and succeed, before src is looked at; there is no
    // mirroring.
    if (width <= 0 || height <= 0) return TRUE;
    // These operations never look up src, so it may be null.
    if (!NeedsSource(rop)) {
        const QRect area(x, y, width, height);
        if (rop == PATCOPY) {
            const Brush* brush = GdiState().find<Brush>(target.dc->brush);
            if (brush && !brush->hollow) target.fillArea(area, Opaque(brush->color));
        } else if (rop == BLACKNESS || rop == WHITENESS) {
            target.fillArea(area, rop == BLACKNESS ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        } else if (target.image) { // DSTINVERT
            const QRect r = area.intersected(target.clip);
            // When nothing overlaps the clip, r is empty and the loop runs zero times.
            for (int row = r.top(); row <= r.bottom(); ++row) {
                auto* line = reinterpret_cast<QRgb*>(target.image->scanLine(row));
                // Flips the colour bits and keeps the pixel opaque: 0xFF102030 becomes 0xFFEFDFCF.
                for (int col = r.left(); col <= r.right(); ++col)
                    line[col] = 0xFF000000 | (~line[col] & 0xFFFFFF);
            }
            NoteChange(*target.dc, r);
        }
        return TRUE;
    }
    Canvas source;
    // A source without an image is a failure, while a target without one, tested next, is a
    // success that draws nothing.
    if (!CanvasOf(src, &source) || !source.image) return FALSE;
    if (!target.image) return TRUE;
    // The part of the source that exists, moved to the target and clipped there.
    const QRect from = QRect(srcX, srcY, width, height).intersected(source.image->rect());
    // Source pixels keep their place when part of the block is cut off. With x = 10, srcX = -2 and
    // width 5, source columns 0 to 2 land on 12 to 14, and target columns 10 and 11 stay
    // untouched.
    const QPoint shift(x - srcX, y - srcY);
    const QRect to = from.translated(shift).intersected(target.clip);
    if (to.isEmpty()) return TRUE;
    // Shifting back gives exactly the source pixels that survived both cuts. The source's own clip
    // plays no part; only its image bounds limit the copy.
    const QImage pixels = source.image->copy(to.translated(-shift)); // the source may be the target
    for (int row = 0; row < to.height(); ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(pixels.constScanLine(row));
        // The copied block starts at its own row 0 and column 0, while the target needs the
        // offsets of to.
        auto* out = reinterpret_cast<QRgb*>(target.image->scanLine(to.top() + row)) + to.left();
        if (rop == SRCCOPY) {
            std::memcpy(out, in, static_cast<std::size_t>(to.width()) * sizeof(QRgb));
        } else {
            for (int col = 0; col < to.width(); ++col)
                out[col] = Combine(rop, in[col], out[col]);
        }
    }
    NoteChange(*target.dc, to);
    return TRUE;
}
