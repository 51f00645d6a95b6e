// Pens, brushes, stock objects, selecting, deleting and describing objects.
#include "platform/gdi/objects.h"

#include "platform/gdi/gdi_state.h"
#include "platform/gdi/window_link.h"

#include <algorithm>
#include <cstring>

using namespace platform::gdi::detail;

namespace {

// Puts `object` in `current`'s place, keeping the selection counts; returns
// what was there.
template <typename T> HGDIOBJ SwapSelection(State& s, HGDIOBJ& current, HGDIOBJ object, T& next) {
    HGDIOBJ old = current;
    // Selecting the same object again must leave its count alone, or it would never fall back to
    // 0.
    if (old == object) return old;
    // Finds nothing when the context had no font of its own. Otherwise the replaced object loses
    // one use, and at 0 DeleteObject accepts it.
    if (T* previous = s.find<T>(old)) --previous->selections;
    ++next.selections;
    current = object;
    return old;
}

} // namespace

// The kind of the object, not the caller, decides which field of the context changes. The returned
// handle can be selected again later to restore the earlier state.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    Dc* dc = s.find<Dc>(hdc);
    Slot* slot = s.findSlot(object);
    if (!dc || !slot) return nullptr;
    if (Pen* pen = std::get_if<Pen>(&slot->data)) return SwapSelection(s, dc->pen, object, *pen);
    if (Brush* brush = std::get_if<Brush>(&slot->data))
        return SwapSelection(s, dc->brush, object, *brush);
    if (Font* font = std::get_if<Font>(&slot->data)) {
        // A context without a font of its own has the system font.
        HGDIOBJ old = SwapSelection(s, dc->font, object, *font);
        // Null would look like a failure, so the first font selected reports the system font as
        // the one replaced.
        return old ? old : ToHandle<HGDIOBJ>(s.stock(SYSTEM_FONT));
    }
    if (Bitmap* bitmap = std::get_if<Bitmap>(&slot->data)) {
        // A bitmap goes into a memory context, and into one at a time.
        if (dc->kind != DcKind::Memory) return nullptr;
        HGDIOBJ old = dc->bitmap;
        if (old == object) return old;
        // The shared default bitmap is permanent and stays unmarked, so it can be selected back
        // into any memory context.
        if (!slot->permanent) {
            // Refused before anything changes, so the context keeps its present bitmap.
            if (bitmap->selectedIn && bitmap->selectedIn != hdc) return nullptr;
            bitmap->selectedIn = hdc;
        }
        if (Bitmap* previous = s.find<Bitmap>(old)) previous->selectedIn = nullptr;
        dc->bitmap = object;
        return old;
    }
    return nullptr; // contexts and icons are not selected
}

// Fails for a bad handle, a context, an icon or an object still selected somewhere. Permanent
// objects, including fonts from SharedFont, report success but stay in the table.
BOOL DeleteObject(HGDIOBJ object) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    Slot* slot = s.findSlot(object);
    if (!slot) return FALSE;
    if (std::holds_alternative<Dc>(slot->data) || std::holds_alternative<Icon>(slot->data))
        return FALSE;
    if (slot->permanent) return TRUE; // stock objects stay
    // The lambda is compiled for every kind in the variant, so the branches are chosen at compile
    // time; contexts and icons have neither field and fall to the last one.
    const bool selected = std::visit(
        [](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, Bitmap>)
                return o.selectedIn != nullptr;
            else if constexpr (std::is_same_v<T, Pen> || std::is_same_v<T, Brush> ||
                               std::is_same_v<T, Font>)
                return o.selections > 0;
            else
                return false;
        },
        slot->data);
    if (selected) return FALSE;
    s.erase(slot->handle);
    return TRUE;
}

// The object is made on first request and the same handle comes back afterwards; an unknown index
// gives null.
HGDIOBJ GetStockObject(int index) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    return ToHandle<HGDIOBJ>(s.stock(index));
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    Slot* slot = s.findSlot(object);
    if (!slot) return 0;
    auto copy = [&](const auto& record) {
        const int needed = static_cast<int>(sizeof(record));
        // Asking for the size comes before the size check, so a null buffer works with any size. A
        // buffer that is too small is left untouched rather than partly filled.
        if (!buffer) return needed;
        if (size < needed) return 0;
        std::memcpy(buffer, &record, sizeof(record));
        return needed;
    };
    if (const Pen* pen = std::get_if<Pen>(&slot->data))
        return copy(LOGPEN{static_cast<UINT>(pen->style), POINT{pen->width, 0}, pen->color});
    if (const Brush* brush = std::get_if<Brush>(&slot->data))
        return copy(LOGBRUSH{brush->hollow ? BS_NULL : BS_SOLID, brush->color, 0});
    if (const Font* font = std::get_if<Font>(&slot->data)) return copy(font->log);
    if (const Bitmap* bitmap = std::get_if<Bitmap>(&slot->data)) {
        BITMAP bm{};
        bm.bmWidth = bitmap->image.width();
        bm.bmHeight = bitmap->image.height();
        // Rows are rounded up to whole 16-bit words: 17 pixels at 1 bit give (17 + 15) / 16 * 2 =
        // 4 bytes. This follows the declared depth, not the 32-bit image kept inside.
        bm.bmWidthBytes = (bm.bmWidth * bitmap->bitsPixel + 15) / 16 * 2;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(bitmap->bitsPixel);
        return copy(bm);
    }
    return 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    // Widths below 1 become 1, and the mask drops the top byte so that only the three colour bytes
    // are stored. A full table gives null.
    return ToHandle<HPEN>(s.insert(Pen{style, std::max(width, 1), color & 0xFFFFFF}));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    return ToHandle<HBRUSH>(s.insert(Brush{false, color & 0xFFFFFF}));
}

// Neither percentage is read under a lock held here, since LiveObjectCount takes the drawing lock
// itself. An unknown kind gives 0.
UINT GetFreeSystemResources(UINT kind) {
    const int windows = platform::gdi::model::FreeWindowPercent();
    const int objects = platform::gdi::FreeObjectPercent();
    switch (kind) {
    case GFSR_SYSTEMRESOURCES:
        return static_cast<UINT>(std::min(windows, objects));
    case GFSR_GDIRESOURCES:
        return static_cast<UINT>(objects);
    case GFSR_USERRESOURCES:
        return static_cast<UINT>(windows);
    default:
        return 0;
    }
}

namespace platform::gdi {

int FreeObjectPercent() {
    // Integer division rounds down: one live object gives 4095 * 100 / 4096 = 99, and 40 free
    // places already show as 0. Insert keeps the count within the capacity, so the result stays in
    // 0..100.
    return (kObjectCapacity - LiveObjectCount()) * 100 / kObjectCapacity;
}

// Must not be called with the lock held, as the mutex is not recursive.
int LiveObjectCount() {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    return s.liveCounted();
}

} // namespace platform::gdi
