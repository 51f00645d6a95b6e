// The object table: handles are checked (a bad one fails, never crashes),
// a selected object cannot be deleted, stock objects stay, and the free
// share follows what is alive.
#include "gdi/gdi_fixture.h"

#include <vector>

namespace {

// Drives the GDI object table through its public calls and checks what they return, with hardly
// any drawing. The cases take screen or memory contexts, select and delete handles, and give
// everything back, because the fixture compares the live count in TearDown with the one from
// SetUp. An object has to be deselected, or its context ended, before DeleteObject accepts it. The
// last case fills the table to its capacity and has to empty it again before it ends.
class ObjectsTest : public gditest::GdiTest {};

// A handle made from a bare number instead of one returned by a create call.
HGDIOBJ Forged(std::uintptr_t value) {
    return reinterpret_cast<HGDIOBJ>(value);
}

TEST_F(ObjectsTest, BadHandlesFail) {
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    ASSERT_TRUE(DeleteObject(pen));
    // Created right after the delete, so if the slot is used again, the stale `pen` must still be
    // told apart from the live `reused`.
    HPEN reused = CreatePen(PS_SOLID, 1, 0); // may take the freed slot
    HDC dc = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(dc);
    ASSERT_TRUE(DeleteDC(memory));

    // The last entry is a live context: its handle is good, but a context is neither selectable
    // nor deletable as an object.
    const HGDIOBJ bad[] = {nullptr,
                           pen,
                           Forged(1),
                           Forged(0xFFFF),
                           Forged(0x12345678),
                           Forged(~std::uintptr_t{0}),
                           reinterpret_cast<HGDIOBJ>(dc)};
    for (HGDIOBJ h : bad) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(h));
        EXPECT_EQ(SelectObject(dc, h), nullptr);
        EXPECT_FALSE(DeleteObject(h));
        // With no buffer GetObject gives the size of a live object (see StockObjectsStay), so 0
        // means the handle was refused.
        EXPECT_EQ(GetObject(h, 0, nullptr), 0);
        QFont font;
        EXPECT_FALSE(platform::gdi::FontOf(reinterpret_cast<HFONT>(h), &font));
    }
    // A null, a deleted memory context, a live pen posing as a context, and a bare number.
    const HDC badDcs[] = {nullptr, memory, reinterpret_cast<HDC>(reused), reinterpret_cast<HDC>(1)};
    for (HDC d : badDcs) {
        EXPECT_EQ(SelectObject(d, GetStockObject(BLACK_PEN)), nullptr);
        EXPECT_FALSE(LineTo(d, 5, 5));
        EXPECT_FALSE(Rectangle(d, 0, 0, 5, 5));
        EXPECT_FALSE(TextOut(d, 0, 0, "x", 1));
        EXPECT_EQ(SetBkMode(d, TRANSPARENT), 0);
        // The failure value is CLR_INVALID here, since 0 would be a valid colour, black.
        EXPECT_EQ(SetTextColor(d, 0), CLR_INVALID);
        TEXTMETRIC tm{};
        EXPECT_FALSE(GetTextMetrics(d, &tm));
        EXPECT_FALSE(BitBlt(d, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
        EXPECT_FALSE(DeleteDC(d));
    }
    // A pen is not a brush, a font or a bitmap.
    RECT r{0, 0, 2, 2};
    EXPECT_EQ(FillRect(dc, &r, reinterpret_cast<HBRUSH>(reused)), 0);
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(9999), nullptr);
    EXPECT_EQ(CreatePen(99, 1, 0), nullptr);
    EXPECT_EQ(CreateFontIndirect(nullptr), nullptr);
    EXPECT_EQ(SetBkMode(dc, 77), 0);
    EXPECT_EQ(SetMapMode(dc, 99), 0);
    // The previous mode comes back, which shows that the refused 99 left MM_TEXT in place.
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);

    ReleaseDC(nullptr, dc);
    DeleteObject(reused);
}

TEST_F(ObjectsTest, SelectedObjectsCannotBeDeleted) {
    HDC dc = GetDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    // SelectObject returns what was selected before, so the first selections in a new context
    // reveal its defaults.
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN)); // the defaults
    EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(brush));
    LOGPEN lp{};
    // The refused delete must leave the pen readable, with its width and colour unchanged.
    EXPECT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnWidth.x, 2);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    // Two bytes cannot hold a LOGPEN, and the call fails instead of copying a part.
    EXPECT_EQ(GetObject(pen, 2, &lp), 0); // too small
    EXPECT_EQ(SelectObject(dc, oldPen), pen);
    EXPECT_TRUE(DeleteObject(pen));
    // Releasing the context gives its selections back.
    ReleaseDC(nullptr, dc);
    EXPECT_TRUE(DeleteObject(brush));

    // A font in two contexts stays until both have let it go.
    LOGFONT log{};
    log.lfHeight = -13;
    HFONT font = CreateFontIndirect(&log);
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(a, font), GetStockObject(SYSTEM_FONT));
    SelectObject(b, font);
    // The font is still selected in `a` here. Deleting `a` drops that selection, but the one in
    // `b` is enough to refuse the delete that follows.
    DeleteDC(a);
    EXPECT_FALSE(DeleteObject(font));
    SelectObject(b, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(font));
    DeleteDC(b);
}

TEST_F(ObjectsTest, StockObjectsStay) {
    for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, NULL_BRUSH, BLACK_PEN, NULL_PEN, SYSTEM_FONT,
                      ANSI_VAR_FONT, ANSI_FIXED_FONT}) {
        SCOPED_TRACE(index);
        HGDIOBJ stock = GetStockObject(index);
        ASSERT_NE(stock, nullptr);
        EXPECT_EQ(GetStockObject(index), stock);
        // Deleting a stock object reports success but does nothing, so the next line has to ask
        // for the object again to prove that it is alive.
        EXPECT_TRUE(DeleteObject(stock));
        EXPECT_GT(GetObject(stock, 0, nullptr), 0);
    }
    LOGBRUSH lb{};
    GetObject(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
    QColor colour;
    EXPECT_TRUE(
        platform::gdi::BrushColor(static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)), &colour));
    EXPECT_EQ(colour, QColor(192, 192, 192));
    // The null brush paints nothing, so it has no colour to give.
    EXPECT_FALSE(
        platform::gdi::BrushColor(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), &colour));
}

TEST_F(ObjectsTest, FreeShareFollowsLiveObjectsAndAFullTableFails) {
    const int before = platform::gdi::FreeObjectPercent();
    EXPECT_EQ(GetFreeSystemResources(GFSR_GDIRESOURCES), static_cast<UINT>(before));
    EXPECT_LE(GetFreeSystemResources(GFSR_SYSTEMRESOURCES), static_cast<UINT>(before));
    EXPECT_GT(GetFreeSystemResources(GFSR_USERRESOURCES), 0u);

    std::vector<HBRUSH> brushes;
    // CreateSolidBrush returns null once the table is full, which ends the loop.
    while (HBRUSH b = CreateSolidBrush(RGB(1, 1, 1))) {
        brushes.push_back(b);
        // Stops the loop if the table should ever grow past its capacity.
        ASSERT_LE(brushes.size(), static_cast<std::size_t>(platform::gdi::kObjectCapacity));
        if (brushes.size() == platform::gdi::kObjectCapacity / 2) {
            // Half the capacity costs 50 points, give or take 1 for rounding: from 98 the share
            // should be 47 to 49.
            EXPECT_NEAR(platform::gdi::FreeObjectPercent(), before - 50, 1);
        }
    }
    EXPECT_EQ(platform::gdi::LiveObjectCount(), platform::gdi::kObjectCapacity);
    EXPECT_EQ(platform::gdi::FreeObjectPercent(), 0);
    // Nothing more can be made, and nothing breaks.
    EXPECT_EQ(CreatePen(PS_SOLID, 1, 0), nullptr);
    EXPECT_EQ(GetDC(nullptr), nullptr);
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    for (HBRUSH b : brushes)
        EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(platform::gdi::FreeObjectPercent(), before);
    // Handles of deleted objects stay dead even when their slots are reused.
    HBRUSH fresh = CreateSolidBrush(0);
    // `fresh` may sit in the slot of the first brush. The old handle must fail, and the delete of
    // `fresh` below shows that it was not hit.
    EXPECT_FALSE(DeleteObject(brushes.front()));
    EXPECT_TRUE(DeleteObject(fresh));
}

} // namespace
