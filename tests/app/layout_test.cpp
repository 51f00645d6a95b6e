// The main window's layout and its splitter.
#include "app/layout.h"
#include "main_window_fixture.h"

namespace {

struct LayoutCase {
    int width, height, rowHeight, keptRows;
    int trackRows, songTop, songRows;
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, GivesTheTrackTableAndTheSongListTheirRows) {
    const LayoutCase c = GetParam();
    const MainLayout l = computeLayout(c.width, c.height, c.rowHeight, c.keptRows);
    EXPECT_EQ(l.trackRows, c.trackRows);
    EXPECT_EQ(l.trackHeight, c.trackRows * c.rowHeight);
    EXPECT_EQ(l.songTop, c.songTop);
    EXPECT_EQ(l.songRows, c.songRows);
    EXPECT_EQ(l.trackWidth, c.width - 90);
    EXPECT_EQ(l.songWidth, c.width - 40);
    EXPECT_EQ(l.cellTop, 130 + c.rowHeight + 2);
    EXPECT_EQ(l.activityBottom, 130 + l.trackHeight);
    EXPECT_EQ(l.activityRect.left, 20);
    EXPECT_EQ(l.activityRect.right, 70);
    EXPECT_EQ(l.activityRect.bottom, l.activityBottom);
    // Where the client area has room for both lists, the song list's two
    // rows lie inside it.
    if (c.height >= 130 + 20 + 4 * c.rowHeight) {
        EXPECT_LE(l.songTop + 2 * c.rowHeight, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTable,
    ::testing::Values(
        // 300 high with 16-pixel rows: 6 track rows, the song list at 236 with 3.
        LayoutCase{620, 300, 16, 0, 6, 236, 3},
        // A tall window: all but 60 pixels for the track table.
        LayoutCase{620, 700, 16, 0, 31, 636, 3},
        // Lower than the minimum: laid out as 194 high, at least 2 rows each.
        LayoutCase{620, 100, 16, 0, 2, 172, 2},
        // The splitter's 10 rows fit a tall window as they are...
        LayoutCase{620, 600, 16, 10, 10, 300, 18},
        // ...and are lowered in a short one so the song list keeps two rows.
        LayoutCase{620, 300, 16, 10, 7, 252, 2},
        // A splitter released far below the window.
        LayoutCase{620, 400, 20, 200, 10, 340, 2}));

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
    drag(290);
    const RECT client = clientOf(mainWindow);
    platform::user::WindowInfo info;
    platform::user::GetWindowInfo(mainWindow, &info);
    platform::user::UserPlaced(mainWindow, info.rect.left, info.rect.top, client.right,
                               client.bottom + 10);
    pump();
    EXPECT_EQ(trackRows, (client.bottom + 10 - 190) / lineHeight);
}

} // namespace
