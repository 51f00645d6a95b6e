// Lines, rectangles, fills and block copies land on exactly the pixels the
// coordinates name, in the window's kept image.
#include "gdi/gdi_fixture.h"

using gditest::ColumnsWith;
using gditest::PixelAt;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The columns from `from` up to but not including `to`, the way GDI counts a rectangle's right
// edge: Range(10, 13) is 10, 11, 12. When both are equal the list is empty.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

class DrawTest : public gditest::GdiTest {};

TEST_F(DrawTest, RectangleOutlineExcludesRightAndBottomInsideTakesTheBrush) {
    HWND w = Window(100, 60);
    HDC dc = GetDC(w);
    HBRUSH grey = CreateSolidBrush(RGB(95, 95, 95));
    HGDIOBJ old = SelectObject(dc, grey);
    ASSERT_TRUE(Rectangle(dc, 10, 20, 30, 40));
    // The brush goes out of the context before it is deleted, as GDI does not delete a selected
    // object safely. The outline needs no pen of its own: a new context draws with the black one.
    SelectObject(dc, old);
    DeleteObject(grey);
    ReleaseDC(w, dc);

    const QImage* image = platform::gdi::WindowImage(w);
    ASSERT_NE(image, nullptr);
    // Top and bottom edges: columns 10..29 on rows 20 and 39.
    EXPECT_EQ(ColumnsWith(image, 20, 0, 100, kBlack), Range(10, 30));
    EXPECT_EQ(ColumnsWith(image, 39, 0, 100, kBlack), Range(10, 30));
    // A middle row: the two edges and the brush between them.
    EXPECT_EQ(ColumnsWith(image, 30, 0, 100, kBlack), (std::vector<int>{10, 29}));
    EXPECT_EQ(ColumnsWith(image, 30, 0, 100, RGB(95, 95, 95)), Range(11, 29));
    // Nothing at the excluded right column and bottom row, nor outside.
    EXPECT_EQ(PixelAt(image, 30, 30), CLR_INVALID);
    EXPECT_EQ(PixelAt(image, 20, 40), CLR_INVALID);
    EXPECT_EQ(PixelAt(image, 9, 30), CLR_INVALID);
    EXPECT_EQ(PixelAt(image, 20, 19), CLR_INVALID);
}

// The activity bar of a note: a grey cell from x 45 to 70 and a coloured bar
// of velocity / 5 pixels from x 45, both with the default black pen.
TEST_F(DrawTest, ActivityBarWidthFollowsTheVelocity) {
    // The three widths are 25, 20 and 2. The first covers the whole cell, the second ends inside
    // it at column 64, and the third is nothing but its two edges, so its expected brush range, 46
    // to 46, is empty.
    for (const int velocity : {127, 100, 10}) {
        SCOPED_TRACE(velocity);
        HWND w = Window(80, 40);
        HDC dc = GetDC(w);
        HBRUSH grey = CreateSolidBrush(RGB(191, 191, 191));
        HBRUSH colour = CreateSolidBrush(RGB(0, 0, 255));
        HGDIOBJ old = SelectObject(dc, grey);
        Rectangle(dc, 45, 10, 70, 24);
        // The value returned here is the grey brush and is dropped; `old` still holds the
        // context's first brush for the restore below.
        SelectObject(dc, colour);
        Rectangle(dc, 45, 10, 45 + velocity / 5, 24);
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        DeleteObject(grey);
        DeleteObject(colour);

        const QImage* image = platform::gdi::WindowImage(w);
        const int bar = velocity / 5;
        // Inside the bar (row 15): the brush from x 46 up to the bar's right edge.
        EXPECT_EQ(ColumnsWith(image, 15, 0, 80, RGB(0, 0, 255)), Range(46, 45 + bar - 1));
        // Its right edge, the grey cell beyond it, and the cell's right edge at 69.
        EXPECT_EQ(PixelAt(image, 45 + bar - 1, 15), kBlack);
        // A bar of 24 would put column 45 + 24 = 69 on the cell's own black edge, and the bar of
        // 25 ends beyond the cell, so grey is looked for only next to shorter bars.
        if (bar < 24) {
            EXPECT_EQ(PixelAt(image, 45 + bar, 15), RGB(191, 191, 191));
        }
        EXPECT_EQ(PixelAt(image, 69, 15), kBlack);
    }
}

TEST_F(DrawTest, DegenerateRectanglesDrawNothingOrOneLine) {
    HWND w = Window(40, 40);
    HDC dc = GetDC(w);
    EXPECT_TRUE(Rectangle(dc, 5, 5, 5, 20));    // no width: nothing
    EXPECT_TRUE(Rectangle(dc, 10, 5, 11, 9));   // one column wide: one line, rows 5..8
    EXPECT_TRUE(Rectangle(dc, 30, 20, 20, 10)); // swapped corners: as (20, 10, 30, 20)
    ReleaseDC(w, dc);
    const QImage* image = platform::gdi::WindowImage(w);
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(PixelAt(image, 5, y), CLR_INVALID) << y;
    for (int y = 5; y < 9; ++y)
        EXPECT_EQ(PixelAt(image, 10, y), kBlack) << y;
    EXPECT_EQ(PixelAt(image, 10, 9), CLR_INVALID);
    // Row 10 is the top edge of the swapped rectangle once its corners are in order. The single
    // line at column 10 ended at row 8 and does not show up here.
    EXPECT_EQ(ColumnsWith(image, 10, 0, 40, kBlack), Range(20, 30));
}

// With a pen, the rectangle would reach column and row 19. Without one, the fill gives up that
// border too and covers 10 to 18 in both directions.
TEST_F(DrawTest, NullPenRectangleFillsOnePixelShort) {
    HWND w = Window(40, 40);
    HDC dc = GetDC(w);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 10, 10, 20, 20);
    ReleaseDC(w, dc);
    const QImage* image = platform::gdi::WindowImage(w);
    EXPECT_EQ(ColumnsWith(image, 10, 0, 40, kBlack), Range(10, 19));
    EXPECT_EQ(PixelAt(image, 15, 19), CLR_INVALID);
}

TEST_F(DrawTest, LinesStopBeforeTheirEndPoint) {
    HWND w = Window(100, 50);
    HDC dc = GetDC(w);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, 0, 25);
    LineTo(dc, 100, 25);
    // MoveTo returns the position it leaves, x in the low word and y in the high word. That is
    // (100, 25), the end point of the line before, although LineTo did not draw that pixel.
    EXPECT_EQ(MoveTo(dc, 44, 10), static_cast<DWORD>(100 | (25 << 16)));
    LineTo(dc, 44, 30);
    SelectObject(dc, old);
    DeleteObject(pen);
    POINT at{};
    // MoveToEx hands the old position back through the pointer instead: again the undrawn end of
    // the last line.
    MoveToEx(dc, 1, 2, &at);
    EXPECT_EQ(at.x, 44);
    EXPECT_EQ(at.y, 30);
    ReleaseDC(w, dc);

    const QImage* image = platform::gdi::WindowImage(w);
    const COLORREF grey = RGB(128, 128, 128);
    // The line runs to x 100, one past the last column, so leaving out the end point still fills
    // the full width.
    EXPECT_EQ(ColumnsWith(image, 25, 0, 100, grey), Range(0, 100));
    for (int y = 10; y < 30; ++y)
        EXPECT_EQ(PixelAt(image, 44, y), grey) << y;
    EXPECT_EQ(PixelAt(image, 44, 30), CLR_INVALID);
    EXPECT_EQ(PixelAt(image, 44, 9), CLR_INVALID);
    EXPECT_EQ(PixelAt(image, 45, 20), CLR_INVALID);
}

TEST_F(DrawTest, StyledAndWidePens) {
    HWND w = Window(100, 40);
    HDC dc = GetDC(w);
    HPEN dash = CreatePen(PS_DASH, 1, kBlack);
    HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
    HGDIOBJ old = SelectObject(dc, dash);
    // The background mode decides what happens to a styled pen's gaps: TRANSPARENT skips them,
    // OPAQUE paints them in the background colour. It has to be set before each line is drawn.
    SetBkMode(dc, TRANSPARENT);
    MoveTo(dc, 0, 5);
    LineTo(dc, 100, 5);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 0, 0));
    MoveTo(dc, 0, 10);
    LineTo(dc, 100, 10);
    SelectObject(dc, wide);
    MoveTo(dc, 10, 30);
    LineTo(dc, 90, 30);
    SelectObject(dc, old);
    DeleteObject(dash);
    DeleteObject(wide);
    ReleaseDC(w, dc);

    const QImage* image = platform::gdi::WindowImage(w);
    // Dashes of 18 with gaps of 6; the gaps left alone, or in the background colour.
    EXPECT_EQ(ColumnsWith(image, 5, 0, 24, kBlack), Range(0, 18));
    // The pattern repeats every 24 pixels: column 20 lies in the gap from 18 to 23, and column 24
    // starts the next dash.
    EXPECT_EQ(PixelAt(image, 20, 5), CLR_INVALID);
    EXPECT_EQ(PixelAt(image, 24, 5), kBlack);
    EXPECT_EQ(ColumnsWith(image, 10, 18, 24, RGB(255, 0, 0)), Range(18, 24));
    // Three pixels thick.
    int thick = 0;
    // Counts the black rows around y 30 without fixing which they are. Column 50 is far from both
    // ends, so their shape does not matter.
    for (int y = 25; y < 36; ++y)
        thick += PixelAt(image, 50, y) == kBlack;
    EXPECT_EQ(thick, 3);
}

TEST_F(DrawTest, FillRectAndFrameRect) {
    HWND w = Window(50, 50);
    HDC dc = GetDC(w);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{5, 5, 15, 10};
    EXPECT_EQ(FillRect(dc, &r, red), 1);
    RECT f{20, 20, 30, 30};
    EXPECT_EQ(FrameRect(dc, &f, red), 1);
    // A null brush counts as success but paints nothing, so the pixel read below is still red. A
    // null rectangle is a failure and gives 0.
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 1);
    EXPECT_EQ(FillRect(dc, nullptr, red), 0);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 60, 5), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, 40, 40, kWhite), kWhite);
    DeleteObject(red);
    ReleaseDC(w, dc);

    const QImage* image = platform::gdi::WindowImage(w);
    EXPECT_EQ(ColumnsWith(image, 5, 0, 50, RGB(255, 0, 0)), Range(5, 15));
    EXPECT_EQ(PixelAt(image, 10, 10), CLR_INVALID);
    // The frame is one pixel wide and drawn inside the rectangle: a middle row shows only columns
    // 20 and 29.
    EXPECT_EQ(ColumnsWith(image, 25, 0, 50, RGB(255, 0, 0)), (std::vector<int>{20, 29}));
    EXPECT_EQ(PixelAt(image, 40, 40), kWhite);
}

TEST_F(DrawTest, BitBltCopiesAndClips) {
    HWND w = Window(60, 40);
    HDC dc = GetDC(w);
    HDC memory = CreateCompatibleDC(dc);
    // Made to match the window's context, not the memory one: a new memory context holds a 1 by 1
    // monochrome bitmap, and a bitmap made to match that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 10);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    ASSERT_NE(oldBitmap, nullptr);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all{0, 0, 20, 10};
    FillRect(memory, &all, green);
    // One odd pixel in the corner shows where the source's origin lands in each copy.
    SetPixel(memory, 0, 0, RGB(1, 2, 3));
    // Only 10 columns and 5 rows fit in the 60 by 40 window, so its last pixel (59, 39) comes from
    // source pixel (9, 4).
    EXPECT_TRUE(BitBlt(dc, 50, 35, 20, 10, memory, 0, 0, SRCCOPY)); // partly outside
    EXPECT_TRUE(BitBlt(dc, 0, 0, 20, 10, memory, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dc, 0, 0, 20, 10, memory, 0, 0, 0x12345678)); // unknown operation
    // BLACKNESS reads no source, so a null context is accepted. It fills columns 30 to 34 on rows
    // 0 to 4.
    EXPECT_TRUE(BitBlt(dc, 30, 0, 5, 5, nullptr, 0, 0, BLACKNESS));
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    DeleteObject(bitmap);
    DeleteObject(green);
    ReleaseDC(w, dc);

    const QImage* image = platform::gdi::WindowImage(w);
    EXPECT_EQ(PixelAt(image, 0, 0), RGB(1, 2, 3));
    EXPECT_EQ(PixelAt(image, 19, 9), RGB(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 20, 9), CLR_INVALID);
    EXPECT_EQ(PixelAt(image, 50, 35), RGB(1, 2, 3));
    EXPECT_EQ(PixelAt(image, 59, 39), RGB(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 34, 4), kBlack);
}

} // namespace
