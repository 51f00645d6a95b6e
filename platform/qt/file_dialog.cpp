/*
 * Answers file dialog requests with Qt's own QFileDialog and hands files dropped on a window over
 * as local 8-bit paths. InstallFileDialogs registers one long-lived presenter; its choose() sets
 * up a dialog from the request, runs it modally and turns the outcome into paths and a filter
 * index, or nullopt when cancelled. The presenter keeps the last dialog size between calls. Drops
 * take a separate path: DropAcceptable checks the window and the data, and DeliverDrop repeats
 * that check before it passes the paths on.
 */
#include "platform/qt/file_dialog.h"

#include "platform/qt/presenter.h"
#include "platform/user/common_dialog.h"
#include "platform/user/presenter.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMimeData>
#include <QPoint>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

namespace platform::qt::detail {

namespace pu = platform::user;

namespace {

QString QtFilter(const pu::FileDialogRequest& request, std::size_t i) {
    // Qt takes the patterns from the last parentheses; the descriptions
    // name them already, so only the description is shown.
    QString patterns = QString::fromUtf8(request.patterns[i]);
    // Qt separates patterns by blanks: "*.mid;*.rmi" becomes "*.mid *.rmi".
    patterns.replace(';', ' ');
    return QString::fromUtf8(request.filters[i]) + " (" + patterns + ")";
}

// Folders, and the files the user may run.
class ProgramsOnly : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // Row and parent are in the source model's terms, so the file is looked up there; with
        // another kind of source nothing is filtered out.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QModelIndex index = files->index(row, 0, parent);
        // Folders stay in whatever their permissions, so the user can still browse through them.
        return files->isDir(index) || files->fileInfo(index).isExecutable();
    }
};

// Makes the detail view's Size, Type and Date columns as wide as what they
// show, and the dialog wider by what they then lack, so they are whole.
void WidenForColumns(QFileDialog* dialog) {
    auto* tree = dialog->findChild<QTreeView*>("treeView");
    if (!tree || !tree->model()) return;
    QHeaderView* header = tree->header();
    int needed = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (column > 0) {
            const int before = header->sectionSize(column);
            tree->resizeColumnToContents(column);
            // Fitting to the contents may only widen a column: one at 120 that would shrink to 90
            // is put back to 120.
            if (header->sectionSize(column) < before) header->resizeSection(column, before);
        }
        needed += header->sectionSize(column);
    }
    // With 620 needed and a viewport of 500, a dialog 700 wide grows to 820; it is never made
    // narrower here.
    const int lacking = needed - tree->viewport()->width();
    if (lacking > 0) dialog->resize(dialog->width() + lacking, dialog->height());
}

class QtFileDialogs : public pu::FileDialogPresenter {
  public:
    std::optional<pu::FileDialogAnswer> choose(const pu::FileDialogRequest& request) override {
        QFileDialog dialog(TopWidgetOf(request.owner));
        // Qt's own dialog is required: the proxy model and the child widgets looked up by name
        // below don't exist in a native one.
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                          QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving takes precedence over multiple, and it alone accepts a name that doesn't exist
        // yet.
        dialog.setFileMode(request.save       ? QFileDialog::AnyFile
                           : request.multiple ? QFileDialog::ExistingFiles
                                              : QFileDialog::ExistingFile);
        // The dialog is the proxy's parent and deletes it.
        if (request.executables) dialog.setProxyModel(new ProgramsOnly(&dialog));
        if (!request.title.empty()) dialog.setWindowTitle(QString::fromUtf8(request.title));
        QStringList filters;
        for (std::size_t i = 0; i < request.filters.size(); ++i)
            filters << QtFilter(request, i);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            if (request.filterIndex < filters.size())
                dialog.selectNameFilter(filters[request.filterIndex]);
            // The dialog shows the descriptions with their blanks simplified;
            // they are the program's own texts, shown as they are.
            if (auto* types = dialog.findChild<QComboBox*>("fileTypeCombo"))
                for (int i = 0; i < types->count() && i < filters.size(); ++i)
                    types->setItemText(i, QString::fromUtf8(request.filters[std::size_t(i)]));
        }
        if (!request.initialDir.empty())
            dialog.setDirectory(QString::fromLocal8Bit(request.initialDir));
        // Comes after setDirectory, because a bare name is looked up in the dialog's current
        // folder.
        if (!request.initialName.empty())
            dialog.selectFile(QString::fromLocal8Bit(request.initialName));

        // The first dialog of the run opens wide enough for its columns
        // (once the folder is read); later ones keep the size the user gave.
        if (keptSize_.isValid()) {
            dialog.resize(keptSize_);
        } else {
            if (auto* files = dialog.findChild<QFileSystemModel*>())
                QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog,
                                 [&dialog] { WidenForColumns(&dialog); });
            // Runs once exec() is processing events, so the widths are measured even if no folder
            // load is reported.
            QTimer::singleShot(0, &dialog, [&dialog] { WidenForColumns(&dialog); });
        }
        int result = 0;
        {
            NativeModal modal;
            result = dialog.exec();
        }
        // Taken before the result is checked, so a cancelled dialog's size is kept too.
        keptSize_ = dialog.size();
        if (result != QDialog::Accepted) return std::nullopt;
        pu::FileDialogAnswer answer;
        for (const QString& file : dialog.selectedFiles())
            answer.paths.push_back(file.toLocal8Bit().toStdString());
        // Looked up among the full strings QtFilter built; -1 when the request had no filters.
        answer.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
        return answer;
    }

  private:
    QSize keptSize_;
};

bool LocalFilesOnly(const QMimeData* data) {
    // Data without URLs is refused, since the loop below would otherwise accept an empty list.
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return false;
    // One remote URL refuses the whole drop, so no partial list is delivered.
    for (const QUrl& url : data->urls())
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return false;
    return true;
}

} // namespace

void InstallFileDialogs() {
    // Static because the presenter is registered by pointer and must outlive this call.
    static QtFileDialogs dialogs;
    pu::SetFileDialogPresenter(&dialogs);
}

bool DropAcceptable(HWND hwnd, const QMimeData* data) {
    pu::WindowInfo info;
    return pu::GetWindowInfo(hwnd, &info) && info.acceptsFiles && info.enabled &&
           LocalFilesOnly(data);
}

bool DeliverDrop(HWND hwnd, const QMimeData* data, const QPoint& where) {
    // Also guarantees that data is non-null and holds only local files for the loop below.
    if (!DropAcceptable(hwnd, data)) return false;
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls())
        paths.push_back(url.toLocalFile().toLocal8Bit().toStdString());
    return pu::UserDropFiles(hwnd, paths, where.x(), where.y());
}

} // namespace platform::qt::detail
