// Display contexts: painting a window, drawing outside painting, memory
// contexts, and their attributes.
#include "platform/gdi/dc.h"

#include "platform/gdi/gdi_state.h"
#include "platform/gdi/window_link.h"

#include <QPainter>

#include <cstring>

using namespace platform::gdi::detail;
namespace model = platform::gdi::model;

namespace {

// Creates and ends display contexts and reads or sets their attributes. Each context is a Dc
// record in the shared GdiState table, reached by its handle under the state's lock. BeginPaint
// and GetDC first ask the window model for the client size, then take the lock, bring the kept
// image to that size and insert the record. EndPaint and ReleaseDC go through EndContext, which
// hands back the accumulated change so that it is reported once the lock is released. Memory
// contexts end in DeleteDC and report nothing.
void FillArea(QImage& image, const QRect& area, COLORREF color) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(area, ToQColor(color));
}

// Ends a window context: its selections go back and what it drew is reported.
std::optional<Change> EndContext(State& s, Dc& dc, HDC hdc) {
    std::optional<Change> change;
    // Read before the erase below, which ends the record dc refers to. A window whose surface has
    // been forgotten gets no report.
    if (!dc.changed.isEmpty() && s.surfaces.count(dc.hwnd))
        change = Change{dc.hwnd, ToRect(dc.changed)};
    ReleaseSelections(dc);
    s.erase(HandleValue(hdc));
    return change;
}

} // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    model::ConnectToModel();
    int width = 0;
    int height = 0;
    if (!ps || !model::ClientSize(hwnd, &width, &height)) return nullptr;
    RECT update{};
    bool erase = false;
    // Takes the update rectangle and the erase request together; the rectangle serves both as the
    // clip and as rcPaint.
    model::TakeUpdate(hwnd, &update, &erase);
    const HBRUSH background = erase ? model::ClassBackground(hwnd) : nullptr;

    std::optional<Change> created;
    HDC hdc = nullptr;
    {
        State& s = GdiState();
        std::lock_guard lock(s.lock);
        ResizeSurface(hwnd, width, height, &created);
        Dc dc;
        dc.kind = DcKind::Paint;
        dc.hwnd = hwnd;
        dc.clientSize = QSize(width, height);
        // The update is cut to the client area: an update of 0..500 across in a window 300 wide
        // leaves columns 0..299.
        dc.clip = ToQRect(update).intersected(QRect(0, 0, width, height));
        const QRect area = *dc.clip;
        hdc = InsertDc(std::move(dc));
        if (!hdc) return nullptr;
        const Brush* brush = s.find<Brush>(background);
        if (brush && !brush->hollow && !area.isEmpty()) {
            // The local dc was moved into the table, so the stored record is looked up again; the
            // change must be noted there for EndPaint to find it.
            Dc& painting = *s.find<Dc>(hdc);
            if (QImage* image = TargetOf(painting)) {
                FillArea(*image, area, brush->color);
                NoteChange(painting, area);
            }
        }
    }
    ReportChange(created);
    std::memset(ps, 0, sizeof(*ps));
    ps->hdc = hdc;
    // The background has already been filled here when erasing was asked for, so the caller is
    // told there is nothing left to erase.
    ps->fErase = FALSE;
    ps->rcPaint = update;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    std::optional<Change> change;
    {
        State& s = GdiState();
        std::lock_guard lock(s.lock);
        Dc* dc = s.find<Dc>(ps->hdc);
        // The handle must come from BeginPaint for this same window; a GetDC context is refused
        // and stays alive.
        if (!dc || dc->kind != DcKind::Paint || dc->hwnd != hwnd) return FALSE;
        change = EndContext(s, *dc, ps->hdc);
    }
    ReportChange(change);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    model::ConnectToModel();
    int width = 0;
    int height = 0;
    // A null window skips the size query and keeps 0 x 0, which makes a Screen context without a
    // surface.
    if (hwnd && !model::ClientSize(hwnd, &width, &height)) return nullptr;
    Dc dc;
    dc.hwnd = hwnd;
    dc.kind = hwnd ? DcKind::Window : DcKind::Screen;
    dc.clientSize = QSize(width, height);
    std::optional<Change> created;
    HDC hdc;
    {
        std::lock_guard lock(GdiState().lock);
        if (hwnd) ResizeSurface(hwnd, width, height, &created);
        hdc = InsertDc(std::move(dc));
    }
    ReportChange(created);
    return hdc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    std::optional<Change> change;
    {
        State& s = GdiState();
        std::lock_guard lock(s.lock);
        Dc* dc = s.find<Dc>(hdc);
        // Paint and memory contexts are refused, as is a handle got for another window.
        if (!dc || (dc->kind != DcKind::Window && dc->kind != DcKind::Screen) || dc->hwnd != hwnd)
            return 0;
        change = EndContext(s, *dc, hdc);
    }
    ReportChange(change);
    return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    // Null is accepted, but a handle that is given must name a live context. Nothing is copied
    // from it.
    if (hdc && !s.find<Dc>(hdc)) return nullptr;
    Dc dc;
    dc.kind = DcKind::Memory;
    return InsertDc(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    Dc* dc = s.find<Dc>(hdc);
    if (!dc || dc->kind != DcKind::Memory) return FALSE;
    ReleaseSelections(*dc);
    s.erase(HandleValue(hdc));
    return TRUE;
}

int SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    // Returns the previous mode. Both accepted modes are nonzero, so 0 can only mean failure.
    return WithDc(hdc, 0, [&](Dc& dc) { return std::exchange(dc.bkMode, mode); });
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    // Only the low 24 bits are kept, so 0x12345678 is stored as 0x345678, and a stored colour
    // can't be mistaken for CLR_INVALID.
    return WithDc(hdc, CLR_INVALID,
                  [&](Dc& dc) { return std::exchange(dc.bkColor, color & 0xFFFFFF); });
}

COLORREF GetBkColor(HDC hdc) {
    return WithDc(hdc, CLR_INVALID, [](Dc& dc) { return dc.bkColor; });
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID,
                  [&](Dc& dc) { return std::exchange(dc.textColor, color & 0xFFFFFF); });
}

COLORREF GetTextColor(HDC hdc) {
    return WithDc(hdc, CLR_INVALID, [](Dc& dc) { return dc.textColor; });
}

int SetMapMode(HDC hdc, int mode) {
    if (mode != MM_TEXT) return 0;
    // Nothing is stored: MM_TEXT is the one mode accepted, so it is also the previous one. The
    // lookup only checks the handle.
    return WithDc(hdc, 0, [](Dc&) { return MM_TEXT; });
}

int GetMapMode(HDC hdc) {
    return WithDc(hdc, 0, [](Dc&) { return MM_TEXT; });
}

BOOL DPtoLP(HDC hdc, POINT* points, int count) {
    // MM_TEXT: logical units are device pixels.
    if (count < 0 || (count > 0 && !points)) return FALSE;
    // The points stay as they are; a null array is fine when count is 0, but the context must
    // still exist.
    return WithDc(hdc, FALSE, [](Dc&) { return TRUE; });
}
