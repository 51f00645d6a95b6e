// The main window plays a song on the virtual clock through its own
// dispatch: the Start button, the engine's notifications, the activity
// columns, the animation, the position display and the end of the song.
#include "app/main_window_fixture.h"
#include "app/painting.h"
#include "app/window_dump.h"
#include "song/song_header.h"

#include <QImage>

namespace {

using apptest::MainWindowTest;

class WindowPlayback : public MainWindowTest {
  protected:
    QImage image() {
        const QImage* i = platform::gdi::WindowImage(mainWindow);
        return i ? i->copy() : QImage();
    }
    QImage animationArea() {
        RECT outer{};
        GetWindowRect(mainWindow, &outer);
        return image().copy(outer.right - outer.left - 46, 70, 36, 36);
    }
    std::string systemMenuText(UINT id) {
        char text[64] = {};
        GetMenuString(GetSystemMenu(mainWindow, FALSE), id, text, sizeof text, MF_BYCOMMAND);
        return text;
    }
};

TEST_F(WindowPlayback, StartPlaysTheSongToItsEnd) {
    const std::string song = writeSong("eight.mid", apptest::songOfNotes(8));
    ASSERT_NE(open({song}), nullptr);
    UpdateWindow(mainWindow);
    pump();
    const QImage before = image();
    EXPECT_EQ(textOf(startButton), "Start");

    platform::user::UserClickButton(startButton);
    pump();
    EXPECT_EQ(textOf(startButton), "Stop");
    EXPECT_EQ(systemMenuText(CMD_START_STOP), "&Stop");

    run(300); // the first tick of the animation drew frame 0
    const QImage firstFrame = animationArea();
    run(1200); // six ticks: frame 1 is shown

    EXPECT_FALSE(log_.withStatus(0x90).empty()) << "notes reach the selected device";
    EXPECT_NE(textOf(positionText), "Bar: 1:1 Beat: 1");
    // The melody's row (1) has its cell drawn, level with its row.
    const int y = cellTop + lineHeight / 2 - 1;
    EXPECT_NE(image().pixel(55, y), before.pixel(55, y));
    EXPECT_NE(animationArea(), firstFrame) << "the animation moves on";

    run(5000);
    EXPECT_EQ(textOf(startButton), "Start") << "the engine's stop at the end reached the window";
    EXPECT_EQ(systemMenuText(CMD_START_STOP), "&Start");
    EXPECT_EQ(log_.withStatus(0x90).size(), 8u);
}

TEST_F(WindowPlayback, ResumeGoesOnWhereStopLeft) {
    const std::string song = writeSong("eight.mid", apptest::songOfNotes(8));
    ASSERT_NE(open({song}), nullptr);
    platform::user::UserClickButton(startButton);
    run(1100);
    platform::user::UserClickButton(startButton); // Stop
    pump();
    const std::size_t played = log_.withStatus(0x90).size();
    ASSERT_GT(played, 0u);
    ASSERT_LT(played, 8u);
    platform::user::UserClickButton(resumeButton);
    run(6000);
    EXPECT_EQ(log_.withStatus(0x90).size(), 8u) << "every note once: none again, none lost";
}

TEST_F(WindowPlayback, ATrackNotificationWithoutASelectionShowsTheStartTexts) {
    const std::string song = writeSong("eight.mid", apptest::songOfNotes(8));
    ASSERT_NE(open({song}), nullptr);
    const std::vector<std::string> rows = listTexts(trackList);
    auto select = [&](int row) {
        SendMessage(trackList, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessage(mainWindow, WM_COMMAND, ID_TRACK_LIST,
                    MAKELPARAM(LOWORD(reinterpret_cast<std::uintptr_t>(trackList)), LBN_SELCHANGE));
        pump();
    };
    select(1); // the melody: channel 1, patch 5, pan 64
    ASSERT_EQ(textOf(channelCombo), "  Chn:   1");
    ASSERT_EQ(textOf(panText), "Pan: 64");
    select(-1);
    // No track is shown, none changed, nothing sent.
    EXPECT_EQ(textOf(patchCombo), "  No Sound");
    EXPECT_EQ(textOf(channelCombo), "  No Channel");
    EXPECT_EQ(textOf(volumeText), "Vol: 126");
    EXPECT_EQ(textOf(panText), "Pan: 63");
    EXPECT_EQ(listTexts(trackList), rows);
    EXPECT_TRUE(log_.messages().empty());

    // The song still plays as loaded: every note on the melody's channel,
    // to the selected device.
    platform::user::UserClickButton(startButton);
    run(6000);
    const std::vector<apptest::SentMessage> notes = log_.withStatus(0x90);
    ASSERT_EQ(notes.size(), 8u);
    for (const apptest::SentMessage& n : notes) {
        EXPECT_EQ(n.status(), 0x90);
        EXPECT_EQ(n.device, 0u);
    }
}

TEST_F(WindowPlayback, TheInspectorListsTheControlsAndTheirItems) {
    const std::string song = writeSong("eight.mid", apptest::songOfNotes(8));
    ASSERT_NE(open({song}), nullptr);
    const std::string dump = describeWindows(mainWindow);
    EXPECT_EQ(dump.rfind("window QUARN id=0 rect=", 0), 0u) << dump;
    EXPECT_NE(dump.find("window BUTTON id=21 rect=145,3,65,20 visible=1 text=\"Start\"\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("window LISTBOX id=206 rect=20,"), std::string::npos);
    EXPECT_NE(dump.find("  item 0 \"" + song + "\" selected\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\\x09"), std::string::npos) << "track rows keep their tabs, escaped";
    // Creation order: the header caption first, the Back button last.
    EXPECT_LT(dump.find("text=\"Trk "), dump.find("id=151"));
}

} // namespace
