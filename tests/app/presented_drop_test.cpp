// Files dropped from a file manager onto the shown main window (the Qt
// presenter, off screen): local files join the play list, anything else is
// refused.
#include "app/main_window_fixture.h"
#include "platform/qt/presenter.h"
#include "songlist/load_song.h"
#include "support/qt_presenter.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

class PresentedDrop : public apptest::MainWindowTest {
  protected:
    static void SetUpTestSuite() {
        // The presenter makes the Qt application; the drawing layer then
        // uses it.
        ASSERT_TRUE(testsupport::installOffscreenPresenter());
        MainWindowTest::SetUpTestSuite();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        loadedSongPath.clear();
    }

    // A drag of `urls` over the window's middle and, when it was taken, the
    // drop. Returns whether the window took the drag.
    bool drag(const QList<QUrl>& urls) {
        platform::qt::Flush();
        QWidget* top = platform::qt::TopWidgetOf(mainWindow);
        if (!top) return false;
        QMimeData data;
        data.setUrls(urls);
        const QPointF middle(top->width() / 2.0, top->height() / 2.0);
        QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(top, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(top, &drop);
        pump();
        return true;
    }
};

TEST_F(PresentedDrop, TwoDroppedFilesAreAppendedAndTheFirstLoads) {
    std::vector<std::string> songs;
    for (const char* name : {"1.mid", "2.mid", "3.mid", "4.mid", "5.mid", "six 6.mid", "7.mid"})
        songs.push_back(writeSong(name, apptest::songOfNotes(2)));
    ASSERT_NE(open({songs.begin(), songs.begin() + 5}), nullptr);
    ASSERT_NE(platform::qt::TopWidgetOf(mainWindow), nullptr);

    EXPECT_FALSE(drag({QUrl("https://example.org/song.mid")})) << "not a local file";
    EXPECT_FALSE(drag({QUrl::fromLocalFile(QString::fromStdString(songs[5])),
                       QUrl("https://example.org/song.mid")}))
        << "one of them is not a local file";
    EXPECT_EQ(listTexts(songList).size(), 5u);

    ASSERT_TRUE(drag({QUrl::fromLocalFile(QString::fromStdString(songs[5])),
                      QUrl::fromLocalFile(QString::fromStdString(songs[6]))}));
    EXPECT_EQ(listTexts(songList), songs);
    EXPECT_EQ(SendMessage(songList, LB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(loadedSongPath, songs[5]);
}

} // namespace
