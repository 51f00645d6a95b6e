// The activity columns beside the track table: one cell per visible row
// below the caption row, drawn straight into the window's image.
#include "app/main_window_fixture.h"
#include "app/painting.h"

#include <QImage>

namespace {

using apptest::MainWindowTest;

// Packs the four values as the window takes them: kind in bits 24 to 31, data1 in 16 to 23, row in
// 8 to 15, data2 in 0 to 7. activity(0x90, 1, 62, 127) gives 0x903E017F. Nothing is masked, so an
// argument above 255 would spill into its neighbour.
constexpr LPARAM activity(int kind, int row, int data1, int data2) {
    // The cast to DWORD comes before the shift because 0x90 << 24 does not fit a signed int.
    return static_cast<LPARAM>(static_cast<DWORD>(kind) << 24 | static_cast<DWORD>(data1) << 16 |
                               static_cast<DWORD>(row) << 8 | static_cast<DWORD>(data2));
}

TEST(Activity, UnpacksTheEnginesNotification) {
    const ActivityMessage m = unpackActivity(activity(0x90, 200, 61, 127));
    EXPECT_EQ(m.kind, 0x90);
    // 200 is 0xC8, with the top bit set; read as a signed byte it would come out as -56.
    EXPECT_EQ(m.row, 200); // rows above 127 are rows like any other
    EXPECT_EQ(m.data1, 61);
    EXPECT_EQ(m.data2, 127);
}

class ActivityTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // firstVisibleRow is a global that other tests here move to 3, so it is set back before
        // the window opens.
        firstVisibleRow = 0; // as at the program's start
        ASSERT_NE(open(), nullptr);
        // Paint once so the columns have their background.
        UpdateWindow(mainWindow);
        pump();
    }
    // The colour without its alpha byte, to compare with rgbOf. A point outside the image, or no
    // image at all, reads as 0, the same as black.
    QRgb pixel(int x, int y) {
        const QImage* image = platform::gdi::WindowImage(mainWindow);
        if (!image || !image->rect().contains(x, y)) return 0;
        return image->pixel(x, y) & 0xFFFFFF;
    }
    // COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the channels are taken
    // apart and put together again.
    static QRgb rgbOf(COLORREF c) {
        return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
    }
    // The row at firstVisibleRow lies under the caption, so the first cell belongs to the row
    // after it: with firstVisibleRow 0, row 2 is one lineHeight below cellTop. The result follows
    // firstVisibleRow and changes when the table scrolls.
    int middleOfRow(int row) {
        return cellTop + (row - firstVisibleRow - 1) * lineHeight + lineHeight / 2 - 1;
    }
};

TEST_F(ActivityTest, ANoteOnDrawsAVelocityBar) {
    struct Case {
        int velocity;
        int colouredUpTo; // x of the last coloured pixel inside the outline
    };
    for (Case c : {Case{127, 68}, Case{100, 63}}) {
        ShowActivity(activity(0x90, 1, 62, c.velocity));
        const int y = middleOfRow(1);
        // The bar's colour comes from the note number modulo 12: 62 gives entry 2.
        EXPECT_EQ(pixel(c.colouredUpTo, y), rgbOf(activityColours[62 % 12])) << c.velocity;
        // The full bar reaches x 68 and leaves no gray to look at; the one for velocity 100 ends
        // at 63, so x 66 must still be background.
        if (c.colouredUpTo < 68) {
            EXPECT_EQ(pixel(66, y), qRgb(191, 191, 191) & 0xFFFFFF);
        }
    }
}

TEST_F(ActivityTest, ANoteOffClearsTheCellAndAControllerFillsTheLeftColumn) {
    ShowActivity(activity(0x90, 2, 60, 127));
    ShowActivity(activity(0x80, 2, 60, 0));
    EXPECT_EQ(pixel(55, middleOfRow(2)), qRgb(191, 191, 191) & 0xFFFFFF);
    ShowActivity(activity(0xE0, 2, 3, 64));
    // For kind 0xE0 the left column takes entry 3, the value sent as data1.
    EXPECT_EQ(pixel(30, middleOfRow(2)), rgbOf(activityColours[3]));
}

TEST_F(ActivityTest, RowsOutsideTheVisibleOnesDrawNothing) {
    // QImage shares its pixels until one of the copies is written to, so this copy keeps the
    // picture from before the calls.
    const QImage before = *platform::gdi::WindowImage(mainWindow);
    // Row 0 is under the caption, trackRows is the first row below the visible ones, and 255 is
    // the largest a message can carry.
    for (int row : {0, static_cast<int>(trackRows), trackRows + 5, 255})
        ShowActivity(activity(0x90, row, 60, 127));
    EXPECT_EQ(*platform::gdi::WindowImage(mainWindow), before);
}

TEST_F(ActivityTest, CellsFollowTheTrackTablesScrolling) {
    int top = 0;
    EXPECT_FALSE(activityCellTop(0, &top));
    ASSERT_TRUE(activityCellTop(1, &top));
    EXPECT_EQ(top, cellTop);
    firstVisibleRow = 3;
    EXPECT_FALSE(activityCellTop(3, &top));
    ASSERT_TRUE(activityCellTop(5, &top));
    // Row 5 with firstVisibleRow 3 is 5 - 3 - 1 = 1 line below the first cell.
    EXPECT_EQ(top, cellTop + lineHeight);
    EXPECT_FALSE(activityCellTop(3 + trackRows, &top));
}

// A scroll by the user (wheel, keys) reaches the window: the cells move to
// the new rows and the ones drawn for the old rows are painted over.
TEST_F(ActivityTest, AScrollByTheUserMovesTheCellsAndClearsTheOldOnes) {
    // Three times the visible rows, so that the list has room to scroll by 3.
    for (int i = 0; i < 3 * trackRows; ++i)
        SendMessage(trackList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>("row"));
    ShowActivity(activity(0x90, 2, 60, 127));
    // Taken before the scroll, since middleOfRow(2) would give another place once firstVisibleRow
    // is 3.
    const int oldCell = middleOfRow(2);
    ASSERT_EQ(pixel(55, oldCell), rgbOf(activityColours[0]));
    platform::user::UserScrollList(trackList, 3);
    run(100);
    EXPECT_EQ(firstVisibleRow, 3);
    EXPECT_EQ(pixel(55, oldCell), qRgb(95, 95, 95) & 0xFFFFFF) << "the old cell is gone";
    ShowActivity(activity(0x90, 5, 60, 127));
    // The same height as oldCell: row 5 now stands where row 2 stood.
    EXPECT_EQ(pixel(55, cellTop + lineHeight + lineHeight / 2 - 1), rgbOf(activityColours[0]));
}

} // namespace

namespace {

using apptest::MainWindowTest;

class AnimationTest : public MainWindowTest {
  protected:
    void resizeOuter(int width) {
        RECT outer{};
        GetWindowRect(mainWindow, &outer);
        SetWindowPos(mainWindow, nullptr, outer.left, outer.top, width, outer.bottom - outer.top,
                     SWP_NOZORDER);
        pump();
    }
    // Transparent pixels do not count as part of a frame.
    bool frameAt(int x) {
        const QImage* image = platform::gdi::WindowImage(mainWindow);
        if (!image) return false;
        // Any pixel of the 36 x 36 frame that is not the window's background.
        const QImage before = image->copy(x, 70, 36, 36);
        for (int y = 0; y < 36; ++y)
            for (int i = 0; i < 36; ++i)
                if ((before.pixel(i, y) & 0xFFFFFF) != (qRgb(192, 192, 192) & 0xFFFFFF) &&
                    qAlpha(before.pixel(i, y)) != 0)
                    return true;
        return false;
    }
};

TEST_F(AnimationTest, ANarrowWindowShowsNoFrameAndKeepsItsCount) {
    ASSERT_NE(open(), nullptr);
    resizeOuter(589);
    // Starting at 2 lets two ticks show both the step to 3 and the wrap to 0.
    animationFrame = 2;
    animationTick(mainWindow);
    EXPECT_EQ(animationFrame, 2);
    EXPECT_FALSE(frameAt(589 - 46));

    // 590 is the smallest outer width that shows the frame, whose left edge is 46 pixels from the
    // window's right: x 544 here.
    resizeOuter(590);
    animationTick(mainWindow);
    EXPECT_EQ(animationFrame, 3);
    EXPECT_TRUE(frameAt(590 - 46));
    animationTick(mainWindow);
    EXPECT_EQ(animationFrame, 0) << "the frames wrap from 3 to 0";
}

} // namespace
