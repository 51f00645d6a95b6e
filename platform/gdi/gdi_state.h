// The drawing layer's state: the object table (pens, brushes, fonts, bitmaps,
// icons and display contexts) and the kept window images, behind one lock.
// The window model is never called with this lock held, and the change hook
// is called after it is released.
#pragma once

#include "platform/gdi/gdi_qt.h"

#include <QFont>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace platform::gdi::detail {

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    int selections = 0; // display contexts it is selected into
};

struct Brush {
    bool hollow = false;
    COLORREF color = 0;
    int selections = 0;
};

struct Font {
    LOGFONT log{};
    QFont qfont;
    TEXTMETRIC metrics{};
    SIZE baseUnits{};
    std::string face; // the family it resolved to
    int selections = 0;
};

struct Bitmap {
    QImage image; // ARGB32_Premultiplied
    int bitsPixel = 32;
    HDC selectedIn = nullptr; // a stock bitmap is never marked
};

struct Icon {
    QImage image;
};

enum class DcKind { Paint, Window, Screen, Memory };

struct Dc {
    DcKind kind = DcKind::Window;
    HWND hwnd = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;   // null: the system font
    HGDIOBJ bitmap = nullptr; // memory contexts only
    POINT position{0, 0};
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    QSize clientSize;          // window contexts: the client size when got
    bool windowGone = false;   // its window was destroyed since
    std::optional<QRect> clip; // paint contexts: the update rectangle
    QRect changed;             // what was drawn since it was got (window contexts)
};

using ObjectData = std::variant<Pen, Brush, Font, Bitmap, Icon, Dc>;

struct Slot {
    std::uintptr_t handle = 0; // (serial << 16) | index; 0 when free
    bool permanent = false;    // stock objects and shared icons
    ObjectData data;
};

// The kept image of a window.
struct Surface {
    QImage image;
};

// One pending change report.
struct Change {
    HWND hwnd;
    RECT rect;
};

class State {
  public:
    std::mutex lock;

    // Objects. `find` checks the handle's index, serial and kind.
    template <typename T> T* find(const void* handle) {
        Slot* slot = findSlot(handle);
        return slot ? std::get_if<T>(&slot->data) : nullptr;
    }
    Slot* findSlot(const void* handle);
    // Null handle when the table is full.
    std::uintptr_t insert(ObjectData data, bool permanent = false);
    void erase(std::uintptr_t handle);
    int liveCounted() const { return counted_; }
    template <typename F> void forEachDc(F f) {
        for (Slot& slot : slots_)
            if (Dc* dc = slot.handle ? std::get_if<Dc>(&slot.data) : nullptr) f(*dc);
    }

    // Stock objects, made on first use.
    std::uintptr_t stock(int index);
    std::uintptr_t defaultBitmap();

    std::unordered_map<HWND, Surface> surfaces;
    struct Picture {
        QImage image;
        int bitsPixel = 32;
    };
    std::unordered_map<std::string, Picture> bitmapResources; // by lower-case name
    std::unordered_map<std::string, QImage> iconResources;
    std::unordered_map<std::string, std::uintptr_t> icons;       // loaded icons by name
    std::unordered_map<std::string, std::uintptr_t> sharedFonts; // by LOGFONT

    ChangeHook changeHook = nullptr;
    void* changeContext = nullptr;

  private:
    std::vector<Slot> slots_{1}; // slot 0 is never used
    std::vector<std::uint32_t> free_;
    std::size_t freeHead_ = 0;
    std::uintptr_t serial_ = 0;
    int counted_ = 0;
    std::vector<std::uintptr_t> stock_;
    std::uintptr_t defaultBitmap_ = 0;
};

State& GdiState();

template <typename H> H ToHandle(std::uintptr_t v) {
    return reinterpret_cast<H>(v);
}
inline std::uintptr_t HandleValue(const void* h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

inline QRect ToQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
inline RECT ToRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Runs `f` on the context under the lock; `fallback` for a bad handle.
template <typename R, typename F> R WithDc(HDC hdc, R fallback, F f) {
    std::lock_guard lock(GdiState().lock);
    Dc* dc = GdiState().find<Dc>(hdc);
    return dc ? f(*dc) : fallback;
}

// A new context with the default objects (black pen, white brush, the
// system font); null when the table is full.
HDC InsertDc(Dc dc);

// Makes sure a QGuiApplication exists (fonts need one).
void EnsureApplication();

QColor ToQColor(COLORREF color);
COLORREF ToColorRef(QRgb pixel);

// The image a context draws into (null when it has none), with the lock
// held; window contexts get their window's image, made on the first drawing.
QImage* TargetOf(Dc& dc);
// Resizes the window's image, if it has one, to width x height, keeping its
// content at the top left; `changed` gets the whole image when it did.
void ResizeSurface(HWND hwnd, int width, int height, std::optional<Change>* changed);
// The rectangle a context may draw into, in its image's pixels.
QRect ClipOf(Dc& dc, const QImage& image);
// Notes that `rect` (already clipped) of the context's image was drawn.
void NoteChange(Dc& dc, const QRect& rect);

// Takes back what a context has selected, before the context goes.
void ReleaseSelections(Dc& dc);

// Runs a change report once the lock is released.
void ReportChange(const std::optional<Change>& change);

} // namespace platform::gdi::detail
