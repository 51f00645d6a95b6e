// The drawing layer's Qt side: kept window images, change reports and the
// Qt form of the drawing objects.
#include "platform/gdi/gdi_qt.h"

#include "platform/gdi/gdi_state.h"
#include "platform/gdi/window_link.h"

using namespace platform::gdi::detail;

namespace platform::gdi {

void install() {
    ensureApplication();
    model::connect();
}

const QImage* windowImage(HWND hwnd) {
    int width = 0;
    int height = 0;
    if (!model::clientSize(hwnd, &width, &height)) {
        forgetWindow(hwnd);
        return nullptr;
    }
    State& s = state();
    std::lock_guard lock(s.lock);
    resizeSurface(hwnd, width, height, nullptr);
    auto it = s.surfaces.find(hwnd);
    return it == s.surfaces.end() || it->second.image.isNull() ? nullptr : &it->second.image;
}

void setChangeHook(ChangeHook hook, void* context) {
    State& s = state();
    std::lock_guard lock(s.lock);
    s.changeHook = hook;
    s.changeContext = context;
}

bool fontOf(HFONT font, QFont* out) {
    State& s = state();
    std::lock_guard lock(s.lock);
    const Font* f = s.find<Font>(font);
    if (!f || !out) return false;
    *out = f->qfont;
    return true;
}

bool brushColor(HBRUSH brush, QColor* out) {
    State& s = state();
    std::lock_guard lock(s.lock);
    const Brush* b = s.find<Brush>(brush);
    if (!b || b->hollow || !out) return false;
    *out = toQColor(b->color);
    return true;
}

const QImage* bitmapImage(HBITMAP bitmap) {
    State& s = state();
    std::lock_guard lock(s.lock);
    const Bitmap* b = s.find<Bitmap>(bitmap);
    return b ? &b->image : nullptr;
}

const QImage* iconImage(HICON icon) {
    State& s = state();
    std::lock_guard lock(s.lock);
    const Icon* i = s.find<Icon>(icon);
    return i ? &i->image : nullptr;
}

void forgetWindow(HWND hwnd) {
    State& s = state();
    std::lock_guard lock(s.lock);
    s.surfaces.erase(hwnd);
    // Contexts still held for it draw nothing from now on.
    s.forEachDc([hwnd](Dc& dc) {
        if ((dc.kind == DcKind::Paint || dc.kind == DcKind::Window) && dc.hwnd == hwnd)
            dc.windowGone = true;
    });
}

void windowResized(HWND hwnd) {
    int width = 0;
    int height = 0;
    if (!model::clientSize(hwnd, &width, &height)) return;
    std::optional<Change> changed;
    {
        State& s = state();
        std::lock_guard lock(s.lock);
        resizeSurface(hwnd, width, height, &changed);
    }
    report(changed);
}

} // namespace platform::gdi
