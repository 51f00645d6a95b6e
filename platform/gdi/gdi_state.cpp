// The object table, the kept window images and the change reports.
#include "platform/gdi/gdi_state.h"

#include "platform/gdi/font_map.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>

namespace platform::gdi::detail {

namespace {

// Objects live in numbered slots whose handles carry a serial, and window pictures live in a map
// keyed by window. A context is inserted with stock objects selected, finds its image through
// TargetOf when something is drawn, limits the drawing with ClipOf and gathers the touched area
// with NoteChange. ReleaseSelections must run before a context is erased, or the objects it used
// stay marked as selected. Apart from GdiState, ReportChange and the plain helpers, the functions
// touch shared state without locking, so the caller holds the lock; ReportChange takes it itself
// and must be called without it.
constexpr std::size_t kSlotSpace = 65536; // the index is the low 16 bits of a handle
constexpr int kStockCount = DEFAULT_GUI_FONT + 1;

ObjectData MakeStock(int index) {
    switch (index) {
    case WHITE_BRUSH:
        return Brush{false, RGB(255, 255, 255)};
    case LTGRAY_BRUSH:
        return Brush{false, RGB(192, 192, 192)};
    case GRAY_BRUSH:
        return Brush{false, RGB(128, 128, 128)};
    case DKGRAY_BRUSH:
        return Brush{false, RGB(64, 64, 64)};
    case BLACK_BRUSH:
        return Brush{false, RGB(0, 0, 0)};
    case NULL_BRUSH:
        return Brush{true, 0};
    case WHITE_PEN:
        return Pen{PS_SOLID, 1, RGB(255, 255, 255)};
    case BLACK_PEN:
        return Pen{PS_SOLID, 1, RGB(0, 0, 0)};
    case NULL_PEN:
        return Pen{PS_NULL, 1, 0};
    default:
        return MakeFont(StockFontLog(index));
    }
}

// Filters out the gaps in the numbering, such as 106 to 109, so that the default case of MakeStock
// is reached for font indexes only.
bool IsStockIndex(int index) {
    switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH:
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN:
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT:
        return true;
    default:
        return false;
    }
}

} // namespace

// The low 16 bits choose the slot and the whole value must then match. After slot 5 is reused, an
// old handle 0x30005 no longer equals the new 0x90005 and is refused. A free slot holds 0, which
// no value with a nonzero index can equal.
Slot* State::findSlot(const void* handle) {
    const std::uintptr_t value = HandleValue(handle);
    const std::size_t index = value & 0xFFFF;
    if (index == 0 || index >= slots_.size()) return nullptr;
    Slot& slot = slots_[index];
    return slot.handle == value ? &slot : nullptr;
}

std::uintptr_t State::insert(ObjectData data, bool permanent) {
    // Permanent objects bypass this limit and are held back only by the slot space, so stock
    // objects can still be made when the program has used up its share.
    if (!permanent && counted_ >= kObjectCapacity) return 0;
    std::size_t index;
    if (freeHead_ < free_.size()) {
        // Oldest free slot first, so a slot is reused as late as possible.
        index = free_[freeHead_++];
        // Entries before freeHead_ are already taken. The list is emptied in one go once the head
        // reaches its end: with {5, 9}, two inserts take 5 and 9, then both fields start afresh.
        if (freeHead_ == free_.size()) {
            free_.clear();
            freeHead_ = 0;
        }
    } else if (slots_.size() < kSlotSpace) {
        index = slots_.size();
        slots_.emplace_back();
    } else {
        return 0;
    }
    Slot& slot = slots_[index];
    // The serial is raised before use, so it starts at 1: the first object gets slot 1 and handle
    // 0x10001.
    slot.handle = (++serial_ << 16) | index;
    slot.permanent = permanent;
    slot.data = std::move(data);
    if (!permanent) ++counted_;
    return slot.handle;
}

// The handle is taken by value because callers may pass slot->handle itself, which is zeroed here
// before the index is read from it again.
void State::erase(std::uintptr_t handle) {
    Slot* slot = findSlot(ToHandle<const void*>(handle));
    if (!slot) return;
    if (!slot->permanent) --counted_;
    slot->handle = 0;
    slot->data = Pen{}; // releases images and fonts at once
    free_.push_back(static_cast<std::uint32_t>(handle & 0xFFFF));
}

std::uintptr_t State::stock(int index) {
    if (!IsStockIndex(index)) return 0;
    if (stock_.empty()) stock_.assign(kStockCount, 0);
    // Indexed directly by the stock number, so the entries below WHITE_BRUSH stay 0. A failed
    // insert also leaves 0, and the next call tries again.
    std::uintptr_t& h = stock_[static_cast<std::size_t>(index)];
    if (!h) h = insert(MakeStock(index), true);
    return h;
}

// One black pixel shared by all memory contexts until they select a bitmap of their own. Being
// permanent, it is never marked as selected, so many contexts can hold it at once.
std::uintptr_t State::defaultBitmap() {
    if (!defaultBitmap_) {
        Bitmap b;
        b.image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        b.image.fill(Qt::black);
        b.bitsPixel = 1;
        defaultBitmap_ = insert(std::move(b), true);
    }
    return defaultBitmap_;
}

State& GdiState() {
    // Never destroyed: images and fonts must not outlive the application
    // object in destruction order, so they are simply left to the process end.
    static State* s = new State;
    return *s;
}

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    // QGuiApplication keeps references to argc and argv, so these must live as long as it does;
    // hence the statics.
    static int argc = 1;
    static char name[] = "quarn";
    static char platformFlag[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platformFlag, offscreen, nullptr};
    // An explicit QT_QPA_PLATFORM wins; else draw off screen.
    argc = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? 3 : 1;
    if (argc == 1) argv[1] = nullptr;
    new QGuiApplication(argc, argv);
}

QColor ToQColor(COLORREF color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF ToColorRef(QRgb pixel) {
    return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

// Paint and window contexts of one window share a single image, found by window handle. Memory
// contexts draw into their selected bitmap, and screen contexts have no image.
QImage* TargetOf(Dc& dc) {
    State& s = GdiState();
    switch (dc.kind) {
    case DcKind::Paint:
    case DcKind::Window: {
        auto it = s.surfaces.find(dc.hwnd);
        if (it == s.surfaces.end()) {
            // A context that outlives its window must not bring the dropped image back, and an
            // empty client area has nothing to draw into.
            if (dc.windowGone || dc.clientSize.isEmpty()) return nullptr;
            QImage image(dc.clientSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            it = s.surfaces.emplace(dc.hwnd, Surface{std::move(image)}).first;
        }
        return it->second.image.isNull() ? nullptr : &it->second.image;
    }
    case DcKind::Memory: {
        Bitmap* b = s.find<Bitmap>(dc.bitmap);
        return b ? &b->image : nullptr;
    }
    case DcKind::Screen:
        break;
    }
    return nullptr;
}

// A window without an image is left alone, since TargetOf makes one at the right size later. A
// size of zero leaves a null image, for which TargetOf returns null.
void ResizeSurface(HWND hwnd, int width, int height, std::optional<Change>* changed) {
    auto it = GdiState().surfaces.find(hwnd);
    if (it == GdiState().surfaces.end()) return;
    Surface& surface = it->second;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (surface.image.width() == width && surface.image.height() == height) return;
    QImage image;
    if (width > 0 && height > 0) {
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (!surface.image.isNull()) {
            QPainter p(&image);
            // Source mode copies pixels with their alpha instead of blending them. The painter
            // ends with this block, before the image it draws on is moved.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, surface.image);
        }
    }
    surface.image = std::move(image);
    if (changed) *changed = Change{hwnd, RECT{0, 0, width, height}};
}

QRect ClipOf(Dc& dc, const QImage& image) {
    QRect r = image.rect();
    return dc.clip ? r.intersected(*dc.clip) : r;
}

void NoteChange(Dc& dc, const QRect& rect) {
    if (rect.isEmpty()) return;
    // Grows one bounding rectangle: 10 x 10 areas at (0,0) and (50,50) give 60 x 60 at (0,0).
    // Drawing into bitmaps is not reported.
    if (dc.kind == DcKind::Paint || dc.kind == DcKind::Window) dc.changed |= rect;
}

HDC InsertDc(Dc dc) {
    State& s = GdiState();
    dc.pen = ToHandle<HGDIOBJ>(s.stock(BLACK_PEN));
    dc.brush = ToHandle<HGDIOBJ>(s.stock(WHITE_BRUSH));
    // Looked up only after both stock calls, because making a stock object can grow the slot table
    // and move its contents.
    ++s.find<Pen>(dc.pen)->selections;
    ++s.find<Brush>(dc.brush)->selections;
    if (dc.kind == DcKind::Memory) dc.bitmap = ToHandle<HGDIOBJ>(s.defaultBitmap());
    return ToHandle<HDC>(s.insert(std::move(dc)));
}

// Lets the objects be deleted again. The handles are cleared at the end, so a second call finds
// nothing and cannot lower a count twice.
void ReleaseSelections(Dc& dc) {
    State& s = GdiState();
    if (Pen* p = s.find<Pen>(dc.pen)) --p->selections;
    if (Brush* b = s.find<Brush>(dc.brush)) --b->selections;
    if (Font* f = s.find<Font>(dc.font)) --f->selections;
    if (Bitmap* b = s.find<Bitmap>(dc.bitmap); b && b->selectedIn) b->selectedIn = nullptr;
    dc.pen = nullptr;
    dc.brush = nullptr;
    dc.font = nullptr;
    dc.bitmap = nullptr;
}

void ReportChange(const std::optional<Change>& change) {
    if (!change) return;
    ChangeHook hook;
    void* context;
    {
        std::lock_guard lock(GdiState().lock);
        hook = GdiState().changeHook;
        context = GdiState().changeContext;
    }
    // Called outside the locked block because the mutex is not recursive: a hook that makes a
    // drawing call would otherwise block on it.
    if (hook) hook(change->hwnd, change->rect, context);
}

} // namespace platform::gdi::detail
