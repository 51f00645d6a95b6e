// Bitmaps and icons: the program's pictures, registered by name at start and
// loaded from there.
#include "platform/gdi/bitmap.h"

#include "platform/gdi/gdi_state.h"

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

using namespace platform::gdi::detail;

namespace {

// Bounds each side of a picture: at 4096 x 4096 with 4 bytes a pixel an image takes 64 MiB, a size
// that still fits an int.
constexpr int kMaxSide = 4096;

// Resource names ignore case; an integer resource (a "name" below 65536)
// is looked up as "#<number>".
std::string KeyOf(const char* name) {
    const auto value = reinterpret_cast<std::uintptr_t>(name);
    // Tested before the string is built, because such a value is a number and not an address to
    // read from. Number 101 gives "#101", so a picture registered under the text "#101" is the
    // same one.
    if (value < 0x10000) return "#" + std::to_string(value);
    std::string key(name);
    // The character goes through unsigned char because tolower is undefined for negative values
    // other than EOF.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// The first character is read only when the value is no integer resource; null and the empty name
// are refused. Callers check this before KeyOf, which would turn null into "#0".
bool ValidName(const char* name) {
    const auto value = reinterpret_cast<std::uintptr_t>(name);
    return value != 0 && (value < 0x10000 || name[0] != '\0');
}

// With `opaque` the alpha byte is forced to FF, so 0x00123456 becomes 0xFF123456; otherwise the
// given alpha stays.
QImage PictureOf(int width, int height, const std::uint32_t* argb, bool opaque) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint32_t* in = argb + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            line[x] = opaque ? (in[x] | 0xFF000000u) : in[x];
    }
    // The input has straight alpha, while drawing uses premultiplied colours: 0x80FF0000 becomes
    // 0x80800000.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Bits per pixel a palette of the picture's colours needs (1, 4, 8 or 24).
int BitsFor(const QImage& image) {
    // Counts distinct pixel values and stops at the 257th, when no 8-bit palette can hold them. 2
    // colours give 1 bit, 3 give 4 and 17 give 8. The image must have 32-bit pixels.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(line[x]);
            if (colours.size() > 256) return 24;
        }
    }
    return colours.size() <= 2 ? 1 : colours.size() <= 16 ? 4 : 8;
}

bool ValidPicture(const char* name, int width, int height, const std::uint32_t* argb) {
    return ValidName(name) && argb && width > 0 && height > 0 && width <= kMaxSide &&
           height <= kMaxSide;
}

} // namespace

// The new bitmap keeps the picture it was loaded with: registering the name again changes later
// loads only, unlike an icon, which is updated in place.
HBITMAP LoadBitmap(HINSTANCE, const char* name) {
    if (!ValidName(name)) return nullptr;
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    auto it = s.bitmapResources.find(KeyOf(name));
    if (it == s.bitmapResources.end()) return nullptr;
    Bitmap bitmap;
    bitmap.image = it->second.image; // shared until drawn into
    bitmap.bitsPixel = it->second.bitsPixel;
    return ToHandle<HBITMAP>(s.insert(std::move(bitmap)));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    // The device context only has to exist; its format is not consulted, and the bitmap has 32
    // bits per pixel in any case.
    if (!s.find<Dc>(hdc)) return nullptr;
    Bitmap bitmap;
    bitmap.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so they are set to opaque black.
    bitmap.image.fill(Qt::black);
    bitmap.bitsPixel = 32;
    return ToHandle<HBITMAP>(s.insert(std::move(bitmap)));
}

HICON LoadIcon(HINSTANCE, const char* name) {
    if (!ValidName(name)) return nullptr;
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    const std::string key = KeyOf(name);
    if (auto loaded = s.icons.find(key); loaded != s.icons.end())
        return ToHandle<HICON>(loaded->second);
    auto it = s.iconResources.find(key);
    if (it == s.iconResources.end()) return nullptr;
    const std::uintptr_t handle = s.insert(Icon{it->second}, true);
    // Remembered under the name, so the next load returns this handle; a failed insert is not
    // remembered and is tried again.
    if (handle) s.icons.emplace(key, handle);
    return ToHandle<HICON>(handle);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    // Held to the end, since dc and picture point into the shared state.
    std::lock_guard lock(GdiState().lock);
    Dc* dc = GdiState().find<Dc>(hdc);
    const Icon* picture = GdiState().find<Icon>(icon);
    if (!dc || !picture) return FALSE;
    QImage* image = TargetOf(*dc);
    // A context without an image to draw on counts as success, with nothing drawn.
    if (!image) return TRUE;
    const QRect clip = ClipOf(*dc, *image);
    QPainter p(image);
    p.setClipRect(clip);
    p.drawImage(x, y, picture->image);
    // Only the visible part is reported: a 32 x 32 icon at x = -8, with a clip starting at 0,
    // marks columns 0 to 23.
    NoteChange(*dc, QRect(QPoint(x, y), picture->image.size()).intersected(clip));
    return TRUE;
}

namespace platform::gdi {

bool RegisterBitmapResource(const char* name, int width, int height, const std::uint32_t* argb) {
    if (!ValidPicture(name, width, height, argb)) return false;
    State::Picture picture;
    picture.image = PictureOf(width, height, argb, true); // a bitmap has no transparency
    // Counted after the alpha is forced, so pixels that differ only in alpha count as one colour.
    picture.bitsPixel = BitsFor(picture.image);
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    s.bitmapResources[KeyOf(name)] = std::move(picture);
    return true;
}

bool RegisterIconResource(const char* name, int width, int height, const std::uint32_t* argb) {
    if (!ValidPicture(name, width, height, argb)) return false;
    // Converted before the lock is taken, so other users of the shared state do not wait for the
    // pixel work.
    QImage picture = PictureOf(width, height, argb, false);
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    const std::string key = KeyOf(name);
    s.iconResources[key] = picture;
    // An icon already loaded shows the new picture: its handle is shared.
    if (auto loaded = s.icons.find(key); loaded != s.icons.end())
        if (Icon* icon = s.find<Icon>(ToHandle<const void*>(loaded->second)))
            icon->image = std::move(picture);
    return true;
}

} // namespace platform::gdi
