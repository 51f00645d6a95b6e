// The drawing layer's Qt side: kept window images, change reports and the
// Qt form of the drawing objects.
#include "platform/gdi/gdi_qt.h"

#include "platform/gdi/gdi_state.h"
#include "platform/gdi/window_link.h"

using namespace platform::gdi::detail;

namespace platform::gdi {

// Connects the drawing state to Qt code: it hands out window, bitmap and icon images, converts
// fonts and brushes, and sets the hook for change reports. Lookups take the state's lock only for
// the call itself, while the image functions return pointers into the state, so a caller depends
// on the object staying in place. Window sizes come from the window model, asked before the lock
// is taken.
void Install() {
    EnsureApplication();
    model::ConnectToModel();
}

const QImage* WindowImage(HWND hwnd) {
    int width = 0;
    int height = 0;
    if (!model::ClientSize(hwnd, &width, &height)) {
        // A window the model no longer knows loses its kept image here too, so no stale image
        // remains.
        ForgetWindow(hwnd);
        return nullptr;
    }
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    // Passes null for the change, so a resize made while fetching the image isn't reported through
    // this call.
    ResizeSurface(hwnd, width, height, nullptr);
    auto it = s.surfaces.find(hwnd);
    // The pointer outlives the lock but not the surface: ForgetWindow erases the entry, so fetch
    // the image again instead of keeping it.
    return it == s.surfaces.end() || it->second.image.isNull() ? nullptr : &it->second.image;
}

void SetChangeHook(ChangeHook hook, void* context) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    // The hook and its context are set under one lock, so they change as a pair.
    s.changeHook = hook;
    s.changeContext = context;
}

bool FontOf(HFONT font, QFont* out) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    const Font* f = s.find<Font>(font);
    if (!f || !out) return false;
    *out = f->qfont;
    return true;
}

bool BrushColor(HBRUSH brush, QColor* out) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    const Brush* b = s.find<Brush>(brush);
    // A hollow brush has no colour to give, so it fails like a bad handle and leaves out
    // untouched.
    if (!b || b->hollow || !out) return false;
    *out = ToQColor(b->color);
    return true;
}

const QImage* BitmapImage(HBITMAP bitmap) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    const Bitmap* b = s.find<Bitmap>(bitmap);
    // Points at the bitmap's own image, not a copy, so it must not be used once the bitmap is
    // gone.
    return b ? &b->image : nullptr;
}

const QImage* IconImage(HICON icon) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    const Icon* i = s.find<Icon>(icon);
    return i ? &i->image : nullptr;
}

void ForgetWindow(HWND hwnd) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    s.surfaces.erase(hwnd);
    // Contexts still held for it draw nothing from now on.
    s.forEachDc([hwnd](Dc& dc) {
        // The records stay in the table, so their holders can still end them with EndPaint or
        // ReleaseDC. Memory and screen contexts are left alone.
        if ((dc.kind == DcKind::Paint || dc.kind == DcKind::Window) && dc.hwnd == hwnd)
            dc.windowGone = true;
    });
}

void WindowResized(HWND hwnd) {
    int width = 0;
    int height = 0;
    // A window without a client size is left as it is; forgetting it is up to WindowImage or
    // ForgetWindow.
    if (!model::ClientSize(hwnd, &width, &height)) return;
    std::optional<Change> changed;
    {
        State& s = GdiState();
        std::lock_guard lock(s.lock);
        ResizeSurface(hwnd, width, height, &changed);
    }
    // Reported after the block ends, so the lock taken here is no longer held.
    ReportChange(changed);
}

} // namespace platform::gdi
