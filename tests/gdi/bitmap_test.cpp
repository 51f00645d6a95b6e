// Bitmap and icon resources: registered by name, loaded ignoring case, drawn
// at their own size the way the program draws its pictures.
#include "gdi/gdi_fixture.h"

#include <vector>

using gditest::PixelAt;

namespace {

// A picture whose pixel (x, y) is RGB(x, y, 7), with an alpha channel.
std::vector<std::uint32_t> Gradient(int width, int height, std::uint32_t alpha = 0xFF) {
    // Rows go from the top down, each from left to right, so pixel (x, y) is entry y * width + x.
    // Each coordinate fills one colour byte, which keeps pixels distinct only up to 256 in either
    // direction.
    std::vector<std::uint32_t> argb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            argb.push_back((alpha << 24) | (static_cast<std::uint32_t>(x) << 16) |
                           (static_cast<std::uint32_t>(y) << 8) | 7);
    return argb;
}

// Draws a bitmap at its own size at (x, y), as the program's DrawBitmap does.
void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // With the target's mapping mode in both contexts, one logical size means the same area in
    // each; DPtoLP then turns the bitmap's pixels into those units.
    SetMapMode(memory, GetMapMode(dc));
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    POINT size{bm.bmWidth, bm.bmHeight};
    DPtoLP(dc, &size, 1);
    BitBlt(dc, x, y, size.x, size.y, memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the context before the caller can delete it.
    SelectObject(memory, old);
    DeleteDC(memory);
}

class BitmapTest : public gditest::GdiTest {};

TEST_F(BitmapTest, LoadedBitmapDrawsAtItsOwnSizeClippedToTheWindow) {
    const auto pixels = Gradient(36, 36, 0x10); // a bitmap's alpha is ignored
    ASSERT_TRUE(platform::gdi::RegisterBitmapResource("t1", 36, 36, pixels.data()));
    HBITMAP frame = LoadBitmap(nullptr, "T1");
    ASSERT_NE(frame, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObject(frame, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 36);
    EXPECT_EQ(bm.bmHeight, 36);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 24); // more than 256 colours

    HWND w = Window(100, 90);
    // BeginPaint clips to the invalid area, so without this nothing would be drawn. FALSE leaves
    // the background unerased, and untouched pixels can still be told apart.
    InvalidateRect(w, nullptr, FALSE);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(w, &ps);
    DrawBitmap(dc, frame, 10, 70); // the lower part falls outside
    EndPaint(w, &ps);
    // The window's image holds its own copy of the pixels, so the checks below work without the
    // bitmap.
    DeleteObject(frame);

    const QImage* image = platform::gdi::WindowImage(w);
    EXPECT_EQ(PixelAt(image, 10, 70), RGB(0, 0, 7));
    // Window pixel (45, 89) is picture pixel (45 - 10, 89 - 70) = (35, 19): the last column, and
    // the last of the 20 rows that fit above the window's bottom edge.
    EXPECT_EQ(PixelAt(image, 45, 89), RGB(35, 19, 7));
    EXPECT_EQ(PixelAt(image, 46, 80), CLR_INVALID);
    EXPECT_EQ(PixelAt(image, 9, 80), CLR_INVALID);
    // The pixels were registered with alpha 0x10, yet the window's are opaque.
    EXPECT_EQ(qAlpha(image->pixel(20, 75)), 255);
}

TEST_F(BitmapTest, EachLoadIsItsOwnBitmap) {
    const auto pixels = Gradient(4, 4);
    ASSERT_TRUE(platform::gdi::RegisterBitmapResource("Quarn", 4, 4, pixels.data()));
    HBITMAP a = LoadBitmap(nullptr, "quarn");
    HBITMAP b = LoadBitmap(nullptr, "QUARN");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two loads under different spellings find the same resource but give two handles, each to be
    // deleted by its owner.
    EXPECT_NE(a, b);
    // Drawing into one leaves the other and the resource as they were.
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, a);
    SetPixel(memory, 0, 0, RGB(255, 255, 255));
    SelectObject(memory, old);
    DeleteDC(memory);
    EXPECT_EQ(platform::gdi::BitmapImage(a)->pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(platform::gdi::BitmapImage(b)->pixel(0, 0), qRgb(0, 0, 7));
    DeleteObject(a);
    DeleteObject(b);
    // A deleted handle is no longer found, so the lookup gives null.
    EXPECT_EQ(platform::gdi::BitmapImage(a), nullptr);

    EXPECT_EQ(LoadBitmap(nullptr, "nothing"), nullptr);
    EXPECT_EQ(LoadBitmap(nullptr, nullptr), nullptr);
    EXPECT_EQ(LoadBitmap(nullptr, ""), nullptr);
    // Registration refuses an empty name, a zero width, a width of 5000 and missing pixels.
    EXPECT_FALSE(platform::gdi::RegisterBitmapResource("", 4, 4, pixels.data()));
    EXPECT_FALSE(platform::gdi::RegisterBitmapResource("x", 0, 4, pixels.data()));
    EXPECT_FALSE(platform::gdi::RegisterBitmapResource("x", 5000, 4, pixels.data()));
    EXPECT_FALSE(platform::gdi::RegisterBitmapResource("x", 4, 4, nullptr));
}

TEST_F(BitmapTest, ABitmapGoesIntoOneMemoryContextAtATime) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    HDC a = CreateCompatibleDC(screen);
    HDC b = CreateCompatibleDC(screen);
    HGDIOBJ oldA = SelectObject(a, bitmap);
    EXPECT_NE(oldA, nullptr);
    // The refused selection gives null and leaves the bitmap in the first context, which is why
    // DeleteObject fails as well.
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr); // not a memory context
    EXPECT_FALSE(DeleteObject(bitmap));
    // No need to select the old bitmap back first: deleting the context ends the selection, and
    // the second context can then take the bitmap.
    DeleteDC(a); // lets the bitmap go
    EXPECT_NE(SelectObject(b, bitmap), nullptr);
    DeleteDC(b);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 8), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 8, 8), nullptr);
    ReleaseDC(nullptr, screen);
}

TEST_F(BitmapTest, IconsAreSharedAndKeepTheirTransparency) {
    std::vector<std::uint32_t> pixels(32 * 32, 0x00000000); // transparent
    pixels[0] = 0xFFFF0000;                                 // one red pixel
    ASSERT_TRUE(platform::gdi::RegisterIconResource("Quarn", 32, 32, pixels.data()));
    HICON icon = LoadIcon(nullptr, "Quarn");
    ASSERT_NE(icon, nullptr);
    // Unlike bitmaps, every load of an icon gives the same handle. DeleteObject refuses it, since
    // deleting it would take the icon from its other users.
    EXPECT_EQ(LoadIcon(nullptr, "QUARN"), icon);
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(icon)));
    const QImage* picture = platform::gdi::IconImage(icon);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(32, 32));

    HWND w = Window(40, 40);
    HDC dc = GetDC(w);
    RECT all{0, 0, 40, 40};
    // The white ground shows what the icon leaves alone. Its red pixel (0, 0) lands at (4, 4),
    // while (10, 10) lies under the transparent pixel (6, 6) and stays white.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(DrawIcon(dc, 4, 4, icon));
    EXPECT_FALSE(DrawIcon(dc, 4, 4, nullptr));
    ReleaseDC(w, dc);
    const QImage* image = platform::gdi::WindowImage(w);
    EXPECT_EQ(PixelAt(image, 4, 4), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(image, 10, 10), RGB(255, 255, 255));
    EXPECT_EQ(LoadIcon(nullptr, "none"), nullptr);
}

} // namespace
