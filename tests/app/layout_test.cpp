// The main window's layout and its splitter.
#include "app/layout.h"
#include "app/main_window_fixture.h"

#include <cstring>
#include <string>

namespace {

// Client size and row height in; the places of the track table, the song
// list and the activity columns out, in client pixels.
struct LayoutCase {
    int width, height, rowHeight, keptRows;
    int trackRows, trackWidth, trackHeight;
    int songTop, songWidth, songHeight, songRows;
    int cellTop, activityBottom;
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, GivesTheTrackTableAndTheSongListTheirPlaces) {
    const LayoutCase c = GetParam();
    const MainLayout l = computeLayout(c.width, c.height, c.rowHeight, c.keptRows);
    EXPECT_EQ(l.trackRows, c.trackRows);
    EXPECT_EQ(l.trackWidth, c.trackWidth);
    EXPECT_EQ(l.trackHeight, c.trackHeight);
    EXPECT_EQ(l.songLeft, 20);
    EXPECT_EQ(l.songTop, c.songTop);
    EXPECT_EQ(l.songWidth, c.songWidth);
    EXPECT_EQ(l.songHeight, c.songHeight);
    EXPECT_EQ(l.songRows, c.songRows);
    EXPECT_EQ(l.cellTop, c.cellTop);
    EXPECT_EQ(l.activityBottom, c.activityBottom);
    EXPECT_EQ(l.activityRect.left, 20);
    EXPECT_EQ(l.activityRect.top, 130);
    EXPECT_EQ(l.activityRect.right, 70);
    EXPECT_EQ(l.activityRect.bottom, c.activityBottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTable,
    ::testing::Values(
        // 300 high with 16-pixel rows: 6 track rows (96 pixels), the song
        // list at 236 with 3.
        LayoutCase{620, 300, 16, 0, 6, 530, 96, 236, 580, 48, 3, 148, 226},
        // A tall, wide window: all but 60 pixels for the track table.
        LayoutCase{800, 700, 16, 0, 31, 710, 496, 636, 760, 48, 3, 148, 626},
        // Lower than the minimum: laid out as 194 high, at least 2 rows each.
        LayoutCase{620, 100, 16, 0, 2, 530, 32, 172, 580, 32, 2, 148, 162},
        // The splitter's 10 rows fit a tall window as they are...
        LayoutCase{620, 600, 16, 10, 10, 530, 160, 300, 580, 288, 18, 148, 290},
        // ...and are lowered in a short one so the song list keeps two rows.
        LayoutCase{620, 300, 16, 10, 7, 530, 112, 252, 580, 32, 2, 148, 242},
        // A splitter released far below the window, with 20-pixel rows.
        LayoutCase{620, 400, 20, 200, 10, 530, 200, 340, 580, 40, 2, 152, 330}));

using apptest::MainWindowTest;

class SplitterTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeProfile("MainWindow", "h", "700");
        ASSERT_NE(open(), nullptr);
        bandY = 130 + trackTableHeight + 5; // inside the band above the song list
    }
    void mouse(UINT message, int y) {
        platform::user::UserMouse(mainWindow, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                                  300, y);
        pump();
    }
    void drag(int toY) {
        mouse(WM_MOUSEMOVE, bandY);
        mouse(WM_LBUTTONDOWN, bandY);
        mouse(WM_MOUSEMOVE, toY);
        mouse(WM_LBUTTONUP, toY);
    }
    int bandY = 0;
};

TEST_F(SplitterTest, HoverCapturesTheMouseWithTheSizingCursor) {
    mouse(WM_MOUSEMOVE, bandY);
    EXPECT_EQ(GetCapture(), mainWindow);
    EXPECT_EQ(platform::user::CursorName(GetCursor()),
              reinterpret_cast<std::uintptr_t>(IDC_SIZENS));
    mouse(WM_MOUSEMOVE, 60);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SplitterTest, ReleaseSetsTheTrackRows) {
    ASSERT_EQ(lineHeight, 16) << "the cases below assume 16-pixel rows";
    drag(290);
    EXPECT_EQ(trackRows, 10);
    const RECT track = rectOf(trackList);
    EXPECT_EQ(track.bottom - track.top, 160);
    EXPECT_EQ(rectOf(songList).top, 300);
    EXPECT_EQ(GetCapture(), nullptr) << "a drag that ends off the band gives the mouse back";
}

TEST_F(SplitterTest, ReleaseAboveTheLimitChangesNothing) {
    const short before = trackRows;
    drag(150);
    EXPECT_EQ(trackRows, before);
}

TEST_F(SplitterTest, ReleaseFarBelowKeepsTheSongListInView) {
    drag(5000);
    const RECT list = rectOf(songList);
    const RECT client = clientOf(mainWindow);
    EXPECT_GE(list.bottom - list.top, 2 * lineHeight);
    EXPECT_LE(list.bottom, client.bottom);
}

TEST_F(SplitterTest, ResizingRestoresTheDefaultSplit) {
    ASSERT_EQ(lineHeight, 16) << "the numbers below assume 16-pixel rows";
    drag(290);
    ASSERT_EQ(trackRows, 10);
    platform::user::WindowInfo info;
    platform::user::GetWindowInfo(mainWindow, &info);
    platform::user::UserPlaced(mainWindow, info.rect.left, info.rect.top, 620, 446);
    pump();
    // All but 60 pixels below the track table's top at 130: 16 rows.
    EXPECT_EQ(trackRows, 16);
    EXPECT_EQ(rectOf(songList).top, 396);
}

} // namespace

namespace {

using apptest::MainWindowTest;

// The longest text each label can show fits inside its border whole (the
// label's text starts 2 pixels in); the captions' font fits the caption row.
TEST_F(MainWindowTest, TheLongestTextsFitAndTheCaptionsSitOverTheirColumns) {
    ASSERT_NE(open(), nullptr);
    struct Case {
        HWND label;
        const char* text;
    } cases[] = {{fileLengthText, "File Len: 9999999"},
                 {positionText, "Bar: 9999:4 Beat: 99999"},
                 {tempoText, "Tempo: 360 (999)"},
                 {volumeText, "Vol: 127"},
                 {panText, "Pan: 127"}};
    HDC dc = GetDC(mainWindow);
    SelectObject(dc, textFont);
    for (const Case& c : cases) {
        SIZE size{};
        GetTextExtentPoint(dc, c.text, static_cast<int>(std::strlen(c.text)), &size);
        const RECT r = rectOf(c.label);
        EXPECT_LE(size.cx + 2 + 2 * 1, r.right - r.left) << c.text;
        EXPECT_LE(size.cy + 2 * 1, r.bottom - r.top) << c.text;
    }
    SelectObject(dc, boldFont);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    EXPECT_LE(132 + tm.tmHeight, cellTop - 2) << "C/P and Am above the first cell";

    // Each caption starts within a few pixels of its column: the rows' tab
    // stops (dialog units of the system font) against the caption's text.
    const std::string caption = "Trk   P  Chn  Pan   Vol    Beats   Patch         Text";
    const int base = LOWORD(static_cast<std::uintptr_t>(GetDialogBaseUnits()));
    const int u = base / 4;
    const struct {
        const char* word;
        int stop;
    } columns[] = {{" P ", 7},    {"Pan", 20},   {"Vol", 28},
                   {"Beats", 36}, {"Patch", 48}, {"Text", 64}};
    for (const auto& c : columns) {
        const std::size_t at = caption.find(c.word) + (c.word[0] == ' ' ? 1 : 0);
        SIZE before{};
        GetTextExtentPoint(dc, caption.c_str(), static_cast<int>(at), &before);
        const int captionX = before.cx + 1 + 2;            // the header's border, its indent
        const int columnX = u * c.stop * base / 4 + 1 + 2; // the list's border, its margin
        EXPECT_NEAR(captionX, columnX, 6) << c.word;
    }
    ReleaseDC(mainWindow, dc);
}

} // namespace
