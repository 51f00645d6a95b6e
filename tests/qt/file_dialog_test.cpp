// Qt's file dialog answering GetOpenFileName and GetSaveFileName, driven
// through its own widgets as a user would: the filters in order, the
// starting folder, several files at once, the default extension.
#include "platform/qt/presenter.h"
#include "platform/user/common_dialog.h"
#include "platform/user/message_box.h"
#include "support/files.h"
#include "support/qt_presenter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test fills an OPENFILENAME with recordFor, hands whenOpen a lambda, then calls
// GetOpenFileName or GetSaveFileName, which blocks while a timer finds the open dialog and runs
// the lambda. So whenOpen has to come before the blocking call, and the lambda has to end the
// dialog by choose or reject, or the call does not return. What the lambda sees goes into locals
// captured by reference, which are checked after the call together with the buffer and the record.
// The presenter is installed once for the suite, while the temporary folder is new for each test.
class QtFileDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testsupport::installOffscreenPresenter()); }

    // Runs `user` on the dialog once it is open; it must close the dialog.
    static void whenOpen(std::function<void(QFileDialog*)> user) {
        // On the heap and without a parent, because the timer outlives this call; the lambda below
        // disposes of it.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, user] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The dialog may not exist or not be shown yet; the next tick, 10 ms later, looks
            // again.
            if (!dialog || !dialog->isVisible()) return;
            // Stopped before the user's part runs: that part may process events itself, and
            // another tick would then run it a second time.
            poll->stop();
            // Not a plain delete, since this lambda and its captured function belong to the
            // timer's connection and are still in use.
            poll->deleteLater();
            user(dialog);
        });
        poll->start(10);
    }

    // Types `name` into the file name field and presses the accept button.
    static void choose(QFileDialog* dialog, const QString& name) {
        // The object names are those Qt gives the children of its own widget dialog; a native
        // dialog has no such children.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        // The button box holds Save or Open according to the accept mode, and asking for the one
        // it lacks gives null.
        QPushButton* accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave
                                                  ? QDialogButtonBox::Save
                                                  : QDialogButtonBox::Open);
        ASSERT_NE(accept, nullptr);
        accept->click();
    }

    testsupport::TempDir dir_{"quarn-qtdialog"};
};

// Label and pattern alternate, each ended by a null. The null that the compiler adds after the
// last written one makes the double null that ends the list.
constexpr char kFilters[] = "MIDI Files  (*.Mid)\0*.mid\0Song-List Files  (*.Sls)\0*.sls\0"
                            "All Files  (*.*)\0*.*\0";

// A record answering into `buffer`, opening in `folder`.
OPENFILENAME recordFor(std::vector<char>& buffer, const std::string& folder, DWORD filterIndex,
                       DWORD flags) {
    // Zeroed first, so fields not set here, such as lpstrDefExt, are null unless a test fills
    // them.
    OPENFILENAME record{};
    // The record borrows the buffer's and the folder's memory: both must outlive it and must not
    // be resized while it is in use.
    record.lpstrFile = buffer.data();
    record.nMaxFile = static_cast<DWORD>(buffer.size());
    record.lpstrFilter = kFilters;
    // Counted from 1 as in Win32: 1 is the MIDI entry, 2 the song lists, 3 all files.
    record.nFilterIndex = filterIndex;
    record.lpstrInitialDir = folder.c_str();
    record.Flags = flags;
    return record;
}

TEST_F(QtFileDialog, SeveralFilesChosenInTheDialog) {
    for (const char* name : {"a b.mid", "c.mid", "notes.txt"})
        testsupport::writeFile(dir_ / name, "x");
    std::vector<char> buffer(4096, '\0');
    const std::string folder = dir_.path().string();
    OPENFILENAME record = recordFor(buffer, folder, 1, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY);

    QStringList filtersShown;
    QString folderShown;
    whenOpen([&](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        // A missing combo box leaves the list empty, so the comparison after the call fails
        // instead of the lambda crashing.
        for (int i = 0; types && i < types->count(); ++i)
            filtersShown << types->itemText(i);
        folderShown = dialog->directory().absolutePath();
        // Several names go into the one field in quotes, which also keep the blank inside the
        // first name from splitting it.
        choose(dialog, "\"a b.mid\" \"c.mid\"");
    });
    ASSERT_TRUE(GetOpenFileName(&record));
    EXPECT_EQ(filtersShown,
              (QStringList{"MIDI Files  (*.Mid)", "Song-List Files  (*.Sls)", "All Files  (*.*)"}));
    EXPECT_EQ(folderShown.toStdString(), folder);
    // The answer is folder, null, name, null, name, null, null. With a folder of 10 characters the
    // first name starts at 11, the second at 11 + 7 + 1 = 19, its own null is at 24 and the list's
    // closing null at 10 + 7 + 5 + 3 = 25.
    const std::string first(buffer.data());
    const std::string second(buffer.data() + first.size() + 1);
    const std::string third(buffer.data() + first.size() + second.size() + 2);
    EXPECT_EQ(first, folder);
    EXPECT_EQ((std::vector<std::string>{second, third}),
              (std::vector<std::string>{"a b.mid", "c.mid"}));
    EXPECT_EQ(buffer[first.size() + second.size() + third.size() + 3], '\0');
    EXPECT_EQ(record.nFilterIndex, 1u);
}

// The columns show their values whole, and the size the user gives a
// dialog is the next one's.
TEST_F(QtFileDialog, ColumnsAreWholeAndTheUsersSizeIsKept) {
    testsupport::writeFile(dir_ / "a rather long name of a song.mid", std::string(5000, 'x'));
    std::vector<char> buffer(4096, '\0');
    const std::string folder = dir_.path().string();
    OPENFILENAME record = recordFor(buffer, folder, 3, OFN_HIDEREADONLY);
    std::vector<int> lacking; // what each column lacks for its values
    whenOpen([&](QFileDialog* dialog) {
        auto* tree = dialog->findChild<QTreeView*>("treeView");
        ASSERT_NE(tree, nullptr);
        // The folder is read in the background, so events are processed until the row arrives. 300
        // rounds of up to about 15 ms bound the wait to some seconds.
        for (int i = 0; i < 300 && tree->model()->rowCount(tree->rootIndex()) < 1; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        // One more round lets work queued by the row's arrival run before the widths are read.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QHeaderView* header = tree->header();
        // Starts at 1 because the name column is not judged; the three columns after it give the
        // three numbers compared below.
        for (int column = 1; column < header->count(); ++column) {
            const int shown = header->sectionSize(column);
            // Resized after the shown width was read, so the difference is what was cut off: 60
            // shown and 75 needed gives 15, while 90 shown and 75 needed gives 0.
            tree->resizeColumnToContents(column);
            lacking.push_back(std::max(0, header->sectionSize(column) - shown));
        }
        dialog->reject();
    });
    EXPECT_FALSE(GetOpenFileName(&record));
    EXPECT_EQ(lacking, (std::vector<int>{0, 0, 0})) << "Size, Type and Date whole";
    QSize given, kept;
    whenOpen([&](QFileDialog* dialog) {
        given = dialog->size();
        dialog->resize(given + QSize(11, 7));
        // Lets the dialog take its new size before it closes.
        QCoreApplication::processEvents();
        dialog->reject();
    });
    EXPECT_FALSE(GetOpenFileName(&record));
    whenOpen([&](QFileDialog* dialog) {
        kept = dialog->size();
        dialog->reject();
    });
    EXPECT_FALSE(GetOpenFileName(&record));
    EXPECT_EQ(kept, given + QSize(11, 7)) << "the next dialog opens at the user's size";
}

TEST_F(QtFileDialog, SavingProposesTheNameAndAddsTheExtension) {
    std::vector<char> buffer(4096, '\0');
    // The buffer works both ways: its text on entry is the proposed name, and the answer
    // overwrites it.
    std::snprintf(buffer.data(), buffer.size(), "rock.sls");
    const std::string folder = dir_.path().string();
    OPENFILENAME record = recordFor(buffer, folder, 2, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    // Given without a dot; the typed name has no extension, so jazz becomes jazz.sls.
    record.lpstrDefExt = "sls";

    QString proposed, filter;
    whenOpen([&](QFileDialog* dialog) {
        // Read before choose replaces the field's text.
        proposed = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        filter = dialog->selectedNameFilter();
        choose(dialog, "jazz");
    });
    ASSERT_TRUE(GetSaveFileName(&record));
    EXPECT_EQ(proposed.toStdString(), "rock.sls");
    EXPECT_TRUE(filter.startsWith("Song-List Files")) << filter.toStdString();
    EXPECT_EQ(std::string(buffer.data()), folder + "/jazz.sls");
}

// The mixer's browse dialog lists the programs the user may run, and the
// folders, but no other file.
TEST_F(QtFileDialog, AnExecutablesDialogListsOnlyPrograms) {
    testsupport::writeFile(dir_ / "run me", "#!/bin/sh\n");
    // Replaces the file's mode with read, write and execute for the owner; the execute bit is what
    // makes it a program.
    std::filesystem::permissions(dir_ / "run me", std::filesystem::perms::owner_all);
    testsupport::writeFile(dir_ / "notes.txt", "x");
    std::filesystem::create_directory(dir_ / "sub");
    std::vector<char> buffer(4096, '\0');
    const std::string folder = dir_.path().string();
    OPENFILENAME record = recordFor(buffer, folder, 1, OFN_HIDEREADONLY | OFN_EXECUTABLES);
    // The pattern lets any name through, so notes.txt can be left out only because of
    // OFN_EXECUTABLES.
    record.lpstrFilter = "Mixer Application  (programs)\0*\0";

    QStringList listed;
    whenOpen([&](QFileDialog* dialog) {
        auto* view = dialog->findChild<QListView*>("listView");
        ASSERT_NE(view, nullptr);
        // The folder is read in the background: wait for its rows.
        for (int i = 0; i < 300 && view->model()->rowCount(view->rootIndex()) < 2; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        choose(dialog, "run me");
    });
    ASSERT_TRUE(GetOpenFileName(&record));
    // The order of the rows is not what is tested.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"run me", "sub"}));
    EXPECT_EQ(std::string(buffer.data()), folder + "/run me");
}

} // namespace
