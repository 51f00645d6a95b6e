// Painting a window: BeginPaint clips to the update rectangle, erases with
// the class background and validates; GetDC draws into the same kept image;
// the image follows the window's size and goes with the window; the
// presenter hears what changed.
#include "gdi/gdi_fixture.h"

using gditest::PixelAt;

namespace {

// Checks painting by reading single pixels of a window's kept image. A case makes a window, draws
// through a context from BeginPaint or GetDC, ends the context and then reads the image, where
// CLR_INVALID marks a pixel that is still transparent. Changes reach Record through the hook and
// collect in heard_. Drawing through GetDC is reported only at ReleaseDC, so the reports are
// compared after the context has ended.
constexpr COLORREF kBlack = RGB(0, 0, 0);
// The colour of LTGRAY_BRUSH, the class background of windows made by the fixture.
constexpr COLORREF kLightGrey = RGB(192, 192, 192);

// One change report; the rectangle is copied because Record receives it by reference.
struct Heard {
    HWND hwnd;
    RECT rect;
};

// `context` must be the vector that was passed to SetChangeHook, as the cast is unchecked.
void Record(HWND hwnd, const RECT& rect, void* context) {
    static_cast<std::vector<Heard>*>(context)->push_back(Heard{hwnd, rect});
}

class PaintTest : public gditest::GdiTest {
  protected:
    // The base class goes first, so that the platform is installed before the hook is set.
    void SetUp() override {
        GdiTest::SetUp();
        platform::gdi::SetChangeHook(Record, &heard_);
    }
    // The hook holds the address of heard_, which dies with the test object, so it must be
    // cleared. Doing this before the base TearDown also keeps the windows destroyed there from
    // reporting.
    void TearDown() override {
        platform::gdi::SetChangeHook(nullptr, nullptr);
        GdiTest::TearDown();
    }
    // Fills the whole client area black from inside WM_PAINT-style painting.
    RECT PaintAllBlack(HWND w) {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(w, &ps);
        EXPECT_NE(dc, nullptr);
        // Larger than the windows painted here, so the clip alone decides what turns black.
        RECT all{0, 0, 1000, 1000};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EXPECT_TRUE(EndPaint(w, &ps));
        return ps.rcPaint;
    }
    std::vector<Heard> heard_;
};

TEST_F(PaintTest, BeginPaintClipsToTheUpdateRectangleAndValidatesIt) {
    HWND w = Window(100, 80);
    // 20 pixels wide and 5 high; the right and bottom edges are excluded.
    RECT update{10, 20, 30, 25};
    InvalidateRect(w, &update, FALSE);
    const RECT painted = PaintAllBlack(w);
    EXPECT_EQ(painted.left, 10);
    EXPECT_EQ(painted.top, 20);
    EXPECT_EQ(painted.right, 30);
    EXPECT_EQ(painted.bottom, 25);

    const QImage* image = platform::gdi::WindowImage(w);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(100, 80));
    int black = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            black += PixelAt(image, x, y) == kBlack;
    // The count shows that nothing was painted elsewhere, and the corners below show that the
    // block is in the right place: 29,24 is its last pixel and 30,24 lies just outside.
    EXPECT_EQ(black, 20 * 5);
    EXPECT_EQ(PixelAt(image, 10, 20), kBlack);
    EXPECT_EQ(PixelAt(image, 29, 24), kBlack);
    EXPECT_EQ(PixelAt(image, 30, 24), CLR_INVALID);

    RECT left{};
    EXPECT_FALSE(GetUpdateRect(w, &left, FALSE));
    // With nothing to update, painting draws nothing.
    PaintAllBlack(w);
    EXPECT_EQ(PixelAt(platform::gdi::WindowImage(w), 0, 0), CLR_INVALID);
    // The change report names the painted rectangle.
    ASSERT_FALSE(heard_.empty());
    // The second, empty painting came later, so finding the first rectangle at the back shows that
    // it added no other.
    EXPECT_EQ(heard_.back().hwnd, w);
    EXPECT_EQ(heard_.back().rect.left, 10);
    EXPECT_EQ(heard_.back().rect.bottom, 25);
}

TEST_F(PaintTest, EraseFillsWithTheClassBackground) {
    HWND w = Window(60, 40);
    InvalidateRect(w, nullptr, FALSE);
    PAINTSTRUCT ps{};
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    EXPECT_EQ(PixelAt(platform::gdi::WindowImage(w), 5, 5), CLR_INVALID); // not erased

    InvalidateRect(w, nullptr, TRUE);
    HDC dc = BeginPaint(w, &ps);
    // BeginPaint has already erased, so nothing is left for the caller to do.
    EXPECT_FALSE(ps.fErase);
    EXPECT_EQ(GetPixel(dc, 0, 0), kLightGrey);
    EndPaint(w, &ps);
    const QImage* image = platform::gdi::WindowImage(w);
    EXPECT_EQ(PixelAt(image, 0, 0), kLightGrey);
    // The last pixel of a 60 x 40 client area.
    EXPECT_EQ(PixelAt(image, 59, 39), kLightGrey);
}

TEST_F(PaintTest, GetDcDrawsIntoTheSameImageAsPainting) {
    HWND w = Window(50, 50);
    InvalidateRect(w, nullptr, TRUE);
    PAINTSTRUCT ps{};
    HDC paint = BeginPaint(w, &ps);
    MoveTo(paint, 0, 0);
    LineTo(paint, 50, 0);
    EndPaint(w, &ps);
    // Drops the reports of the painting above, so that the count below covers only the GetDC
    // drawing.
    heard_.clear();

    HDC dc = GetDC(w);
    RECT cell{20, 20, 30, 30};
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_TRUE(heard_.empty()); // reported when the context is released
    EXPECT_EQ(ReleaseDC(w, dc), 1);

    const QImage* image = platform::gdi::WindowImage(w);
    // The line from BeginPaint, the erased background and the cell from GetDC all show up in one
    // image.
    EXPECT_EQ(PixelAt(image, 10, 0), kBlack);
    EXPECT_EQ(PixelAt(image, 10, 10), kLightGrey);
    EXPECT_EQ(PixelAt(image, 25, 25), kBlack);
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0].rect.left, 20);
    EXPECT_EQ(heard_[0].rect.top, 20);
    EXPECT_EQ(heard_[0].rect.right, 30);
    EXPECT_EQ(heard_[0].rect.bottom, 30);
    // A context that drew nothing reports nothing.
    ReleaseDC(w, GetDC(w));
    EXPECT_EQ(heard_.size(), 1u);
}

TEST_F(PaintTest, ImageFollowsTheWindowSizeAndKeepsItsContent) {
    HWND w = Window(40, 30);
    HDC dc = GetDC(w);
    RECT cell{5, 5, 10, 10};
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(w, dc);

    RECT outer{};
    GetWindowRect(w, &outer);
    // The frame stays the same, so 60 and 20 more outside turn the client area from 40 x 30 into
    // 100 x 50.
    SetWindowPos(w, nullptr, outer.left, outer.top, outer.right - outer.left + 60,
                 outer.bottom - outer.top + 20, 0);
    const QImage* image = platform::gdi::WindowImage(w);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(100, 50));
    EXPECT_EQ(PixelAt(image, 7, 7), kBlack);
    // The area gained by growing starts out transparent.
    EXPECT_EQ(PixelAt(image, 90, 40), CLR_INVALID);
    ASSERT_FALSE(heard_.empty());
    EXPECT_EQ(heard_.back().rect.right, 100); // the whole new image

    // `outer` still holds the first size, so this gives 40 - 32 by 30 - 22, that is 8 x 8, and not
    // a cut from 100 x 50.
    SetWindowPos(w, nullptr, outer.left, outer.top, outer.right - outer.left - 32,
                 outer.bottom - outer.top - 22, 0);
    image = platform::gdi::WindowImage(w);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(8, 8));
    // The last pixel left after the cut, inside the black cell that runs from 5 to 9.
    EXPECT_EQ(PixelAt(image, 7, 7), kBlack);
}

TEST_F(PaintTest, DestroyedWindowDropsItsImageAndItsContextsDrawNothing) {
    HWND w = Window(30, 30);
    HDC dc = GetDC(w);
    RECT cell{0, 0, 5, 5};
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The image has to exist first, or the null after DestroyWindow would prove nothing.
    ASSERT_NE(platform::gdi::WindowImage(w), nullptr);
    DestroyWindow(w);
    EXPECT_EQ(platform::gdi::WindowImage(w), nullptr);
    // The context outlives its window: drawing still reports success but has no effect.
    EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
    EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
    // The context still has to be released, even though its window is gone.
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    PAINTSTRUCT ps{};
    EXPECT_EQ(BeginPaint(w, &ps), nullptr);
    EXPECT_EQ(GetDC(w), nullptr);
}

TEST_F(PaintTest, ContextsEndOnlyTheWayTheyWereGot) {
    HWND w = Window(30, 30);
    HWND other = Window(30, 30);
    // A window that has drawn nothing has no image.
    ReleaseDC(w, GetDC(w));
    EXPECT_EQ(platform::gdi::WindowImage(w), nullptr);
    HDC dc = GetDC(w);
    // A refused call must leave the context alive, which the successful ReleaseDC further down
    // confirms.
    EXPECT_EQ(ReleaseDC(other, dc), 0);
    EXPECT_FALSE(DeleteDC(dc));
    PAINTSTRUCT fake{};
    // A PAINTSTRUCT filled by hand: EndPaint must notice that its context came from GetDC.
    fake.hdc = dc;
    EXPECT_FALSE(EndPaint(w, &fake));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    EXPECT_EQ(ReleaseDC(w, dc), 0); // already released

    PAINTSTRUCT ps{};
    BeginPaint(w, &ps);
    // The reverse case: a context from BeginPaint ends only through EndPaint, with its own window
    // and once.
    EXPECT_EQ(ReleaseDC(w, ps.hdc), 0);
    EXPECT_FALSE(EndPaint(other, &ps));
    EXPECT_TRUE(EndPaint(w, &ps));
    EXPECT_FALSE(EndPaint(w, &ps));
    EXPECT_FALSE(EndPaint(w, nullptr));
    EXPECT_EQ(BeginPaint(w, nullptr), nullptr);

    // A screen context measures text but has no image to draw into.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    TEXTMETRIC tm{};
    EXPECT_TRUE(GetTextMetrics(screen, &tm));
    EXPECT_TRUE(Rectangle(screen, 0, 0, 5, 5));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// A window that paints a black square when it gets WM_PAINT.
LRESULT SquareProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Everything else, including the erase, is left to the default handling.
    if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    // Covers pixels 2 to 5 each way, so 3,3 is black and 10,10 keeps the background.
    RECT square{2, 2, 6, 6};
    FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(hwnd, &ps);
    return 0;
}

TEST_F(PaintTest, WmPaintFromTheQueueDrawsOnceAndIsValidated) {
    // Static, so the class is registered once per process even if the test is repeated; a second
    // registration of the same name would fail.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = SquareProc;
        wc.lpszClassName = "GdiTestSquare";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        return RegisterClass(&wc) != FALSE;
    }();
    ASSERT_TRUE(registered);
    // Made directly because Window() uses the grey class, so the test has to destroy this window
    // itself.
    HWND w = CreateWindow("GdiTestSquare", "", WS_VISIBLE, 0, 0, 20, 20, nullptr, 0, nullptr);
    ASSERT_NE(w, nullptr);
    InvalidateRect(w, nullptr, TRUE);
    int paints = 0;
    MSG msg{};
    // PeekMessage returns FALSE on an empty queue instead of waiting, which ends the loop.
    while (PeekMessage(&msg, w, 0, 0, PM_REMOVE)) {
        paints += msg.message == WM_PAINT;
        DispatchMessage(&msg);
        // If painting did not validate the window, WM_PAINT would come without end; this stops at
        // the fifth.
        ASSERT_LT(paints, 5) << "WM_PAINT keeps coming";
    }
    EXPECT_EQ(paints, 1);
    const QImage* image = platform::gdi::WindowImage(w);
    EXPECT_EQ(PixelAt(image, 3, 3), kBlack);
    EXPECT_EQ(PixelAt(image, 10, 10), RGB(255, 255, 255)); // erased with the class brush
    DestroyWindow(w);
}

} // namespace
