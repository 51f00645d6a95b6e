// Fonts map the old faces to the installed sans font at the pixel sizes
// asked for; the metrics are the real font's; text lands inside its cell.
#include "gdi/gdi_fixture.h"

#include "platform/user/resource.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <cstring>
#include <string>

using gditest::PixelAt;

namespace {

LOGFONT WindowFont(LONG height, LONG weight, const char* face = "MS Sans Serif") {
    LOGFONT log{};
    log.lfHeight = height;
    log.lfWeight = weight;
    log.lfOutPrecision = OUT_STRING_PRECIS;
    log.lfClipPrecision = CLIP_STROKE_PRECIS;
    log.lfQuality = DRAFT_QUALITY;
    log.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    return log;
}

std::string FaceOf(HDC dc) {
    char face[LF_FACESIZE] = {};
    GetTextFace(dc, sizeof face, face);
    return face;
}

class TextTest : public gditest::GdiTest {};

TEST_F(TextTest, SystemFontMetricsComeFromTheRealFont) {
    HDC dc = GetDC(nullptr);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    QFont font;
    ASSERT_TRUE(platform::gdi::FontOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), &font));
    const QFontMetrics fm(font);
    EXPECT_EQ(tm.tmAscent, fm.ascent());
    EXPECT_EQ(tm.tmDescent, fm.descent());
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight, 16); // the system font's cell is 16 pixels, as the layout expects
    EXPECT_EQ(tm.tmAveCharWidth, fm.averageCharWidth());
    EXPECT_EQ(tm.tmMaxCharWidth, fm.maxWidth());
    EXPECT_GT(tm.tmAveCharWidth, 3);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_GE(tm.tmExternalLeading, 0);
    // Normal weight: its average width gives the dialog base unit of about 8
    // pixels that puts the track table's tab stops under its column captions
    // (a bold cell of 16 pixels gave 10, and the columns ran a quarter wide).
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_GE(LOWORD(GetDialogBaseUnits()), 7);
    EXPECT_LE(LOWORD(GetDialogBaseUnits()), 9);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH); // variable pitch
    // The face is an installed family.
    const std::string face = FaceOf(dc);
    EXPECT_FALSE(face.empty());
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(face))) << face;
    ReleaseDC(nullptr, dc);
}

TEST_F(TextTest, OldSansFacesMapToTheSameInstalledFamily) {
    HDC dc = GetDC(nullptr);
    const std::string system = FaceOf(dc);
    for (const char* name : {"MS Sans Serif", "Helv", "System", "", "Arial"}) {
        SCOPED_TRACE(name);
        LOGFONT log = WindowFont(-13, FW_NORMAL, name);
        HFONT font = CreateFontIndirect(&log);
        ASSERT_NE(font, nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        EXPECT_EQ(FaceOf(dc), system);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    LOGFONT mono = WindowFont(-13, FW_NORMAL, "Courier");
    mono.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    HFONT courier = CreateFontIndirect(&mono);
    HGDIOBJ old = SelectObject(dc, courier);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH); // fixed pitch
    SIZE i{}, m{};
    GetTextExtentPoint(dc, "iiii", 4, &i);
    GetTextExtentPoint(dc, "mmmm", 4, &m);
    EXPECT_EQ(i.cx, m.cx);
    SelectObject(dc, old);
    DeleteObject(courier);
    ReleaseDC(nullptr, dc);
}

TEST_F(TextTest, HeightsArePixels) {
    HDC dc = GetDC(nullptr);
    struct Case {
        LONG height;
        LONG weight;
    };
    for (const Case c : {Case{-13, FW_NORMAL}, Case{-11, FW_BOLD}, Case{-24, FW_NORMAL}}) {
        SCOPED_TRACE(c.height);
        LOGFONT log = WindowFont(c.height, c.weight);
        HFONT font = CreateFontIndirect(&log);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        // A negative height is the character height: the cell less its internal leading.
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);
        EXPECT_EQ(tm.tmWeight, c.weight);
        QFont q;
        ASSERT_TRUE(platform::gdi::FontOf(font, &q));
        EXPECT_EQ(QFontInfo(q).pixelSize(), -c.height);
        EXPECT_EQ(q.weight(), c.weight);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // A positive height is the cell height: the largest size that fits it.
    for (const LONG cell : {12, 16, 20, 30}) {
        SCOPED_TRACE(cell);
        LOGFONT log = WindowFont(cell, FW_NORMAL);
        HFONT font = CreateFontIndirect(&log);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        EXPECT_LE(tm.tmHeight, cell);
        EXPECT_GE(tm.tmHeight, cell - 2);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
}

TEST_F(TextTest, TextExtentsAndBytes) {
    HDC dc = GetDC(nullptr);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SIZE one{}, two{}, none{};
    ASSERT_TRUE(GetTextExtentPoint(dc, "C/P", 3, &one));
    ASSERT_TRUE(GetTextExtentPoint(dc, "C/P C/P", -1, &two));
    ASSERT_TRUE(GetTextExtentPoint(dc, "", 0, &none));
    EXPECT_GT(one.cx, 0);
    EXPECT_GT(two.cx, 2 * one.cx);
    EXPECT_EQ(one.cy, tm.tmHeight);
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(GetTextExtent(dc, "C/P", 3), static_cast<DWORD>(one.cx | (one.cy << 16)));
    // Latin-1 bytes that are not UTF-8 show as their Latin-1 characters.
    SIZE latin{}, utf8{};
    GetTextExtentPoint(dc, "caf\xE9", 4, &latin);
    GetTextExtentPoint(dc, "caf\xC3\xA9", 5, &utf8);
    EXPECT_EQ(latin.cx, utf8.cx);
    // A count larger than the text stops at its zero byte.
    const char shortText[] = "C/P";
    SIZE capped{};
    ASSERT_TRUE(GetTextExtentPoint(dc, shortText, 200, &capped));
    EXPECT_EQ(capped.cx, one.cx);
    // Bad arguments fail.
    EXPECT_FALSE(GetTextExtentPoint(dc, nullptr, 3, &one));
    EXPECT_FALSE(GetTextExtentPoint(dc, "abc", -5, &one));
    EXPECT_FALSE(GetTextExtentPoint(dc, "abc", 3, nullptr));
    EXPECT_FALSE(TextOut(dc, 0, 0, nullptr, 2));
    ReleaseDC(nullptr, dc);
}

TEST_F(TextTest, TextOutDrawsInsideItsCell) {
    HWND w = Window(120, 40);
    HDC dc = GetDC(w);
    LOGFONT log = WindowFont(-11, FW_BOLD);
    HFONT bold = CreateFontIndirect(&log);
    HGDIOBJ old = SelectObject(dc, bold);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SIZE extent{};
    GetTextExtentPoint(dc, "Am", 2, &extent);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(TextOut(dc, 49, 2, "Am", 2));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 0));
    ASSERT_TRUE(TextOut(dc, 2, 20, "C/P", 3));
    SelectObject(dc, old);
    DeleteObject(bold);
    ReleaseDC(w, dc);

    const QImage* image = platform::gdi::WindowImage(w);
    ASSERT_NE(image, nullptr);
    int inked = 0;
    int outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x) {
            if (PixelAt(image, x, y) == CLR_INVALID) continue;
            const bool inCell = x >= 49 && x < 49 + extent.cx + 1 && y >= 2 && y < 2 + tm.tmHeight;
            (inCell ? inked : outside) += 1;
        }
    EXPECT_GT(inked, 10);
    EXPECT_EQ(outside, 0);
    // Some ink is the text colour itself (the strokes' middles).
    bool blue = false;
    for (int y = 2; y < 2 + tm.tmHeight; ++y)
        for (int x = 49; x < 49 + extent.cx; ++x)
            blue |= PixelAt(image, x, y) == RGB(0, 0, 255);
    EXPECT_TRUE(blue);
    // Opaque text fills its cell's background.
    EXPECT_EQ(PixelAt(image, 2, 20), RGB(255, 255, 0));
    EXPECT_EQ(PixelAt(image, 2, 20 + tm.tmHeight), CLR_INVALID);
}

TEST_F(TextTest, DialogBaseUnitsFromTheFont) {
    const SIZE system = platform::gdi::DialogBaseUnits(nullptr);
    HDC dc = GetDC(nullptr);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(system.cy, tm.tmHeight);
    EXPECT_GT(system.cx, 3);
    EXPECT_LT(system.cx, tm.tmMaxCharWidth + 1);
    // The window model reports them.
    EXPECT_EQ(LOWORD(GetDialogBaseUnits()), system.cx);
    EXPECT_EQ(HIWORD(GetDialogBaseUnits()), system.cy);
    // A smaller font has smaller units; a bad handle has none.
    LOGFONT log = WindowFont(-11, FW_NORMAL, "Helv");
    HFONT small = CreateFontIndirect(&log);
    const SIZE units = platform::gdi::DialogBaseUnits(small);
    EXPECT_LT(units.cx, system.cx + 1);
    EXPECT_LT(units.cy, system.cy);
    DeleteObject(small);
    const SIZE gone = platform::gdi::DialogBaseUnits(small);
    EXPECT_EQ(gone.cx, 0);
    EXPECT_EQ(gone.cy, 0);
}

INT_PTR QuietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

TEST_F(TextTest, DialogFontsAreSharedSoDialogsUseUpNothing) {
    LOGFONT a = WindowFont(-11, FW_NORMAL, "Helv");
    LOGFONT b = WindowFont(-11, FW_NORMAL, "HELV");
    HFONT shared = platform::gdi::SharedFont(&a);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(platform::gdi::SharedFont(&b), shared);
    LOGFONT other = WindowFont(-13, FW_NORMAL, "Helv");
    EXPECT_NE(platform::gdi::SharedFont(&other), shared);
    EXPECT_TRUE(DeleteObject(shared)); // does nothing
    LOGFONT back{};
    EXPECT_GT(GetObject(shared, sizeof back, &back), 0);

    // Dialogs made from a template with the old "Helv" 8 font: their font is
    // the shared one, and opening them again and again costs no objects.
    platform::user::DialogTemplate t;
    t.name = "GdiTestBox";
    t.caption = "Box";
    t.fontFace = "Helv";
    t.fontPointSize = 8;
    t.width = 100;
    t.height = 50;
    t.items.push_back({"STATIC", "Text", 240, WS_VISIBLE, 5, 5, 90, 10});
    ASSERT_TRUE(platform::user::RegisterDialogTemplate(t));
    const int live = platform::gdi::LiveObjectCount();
    HFONT first = nullptr;
    for (int i = 0; i < 3; ++i) {
        HWND box = CreateDialog(nullptr, "GdiTestBox", nullptr, QuietDialog);
        ASSERT_NE(box, nullptr);
        HFONT font = reinterpret_cast<HFONT>(SendMessage(GetDlgItem(box, 240), WM_GETFONT, 0, 0));
        if (!first) first = font;
        EXPECT_EQ(font, first);
        DestroyWindow(box);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(platform::gdi::LiveObjectCount(), live);
    // 8 points at 96 pixels per inch: 11 pixels.
    QFont q;
    ASSERT_TRUE(platform::gdi::FontOf(first, &q));
    EXPECT_EQ(QFontInfo(q).pixelSize(), 11);
}

} // namespace
