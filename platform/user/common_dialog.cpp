/*
 * Runs an open or save dialog for a caller's record: the record becomes a request, the installed
 * presenter answers with paths, and the paths go back as NUL-separated text with the offsets of
 * name and extension. Both entry points share RunDialog, which shows the dialog again only while
 * the user declines to replace an existing file. The presenter pointer is shared by all threads
 * and read once per call. The error code is kept per thread and cleared as each dialog starts, so
 * it must be read on the same thread before the next one.
 */
#include "platform/user/common_dialog.h"

#include "platform/user/message_box.h"

#include <atomic>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace pu = platform::user;

namespace {

std::atomic<pu::FileDialogPresenter*> currentPresenter{nullptr};
thread_local DWORD lastError = 0;

// "/m/a.mid" gives "/m", "/a.mid" gives "/" and a bare name gives an empty view. The result points
// into the argument and must not outlive it.
std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The filter list: description and pattern strings in pairs, ended by an
// empty string.
void ReadFilters(const char* list, pu::FileDialogRequest* request) {
    if (!list) return;
    while (*list) {
        const char* description = list;
        list += std::strlen(list) + 1;
        // A description without a pattern ends the list and is dropped, so filters and patterns
        // keep the same length and one index serves both.
        if (!*list) break;
        request->filters.emplace_back(description);
        request->patterns.emplace_back(list);
        list += std::strlen(list) + 1;
    }
}

pu::FileDialogRequest RequestFor(const OPENFILENAME& record, bool save) {
    pu::FileDialogRequest request;
    request.owner = record.hwndOwner;
    request.save = save;
    request.multiple = !save && (record.Flags & OFN_ALLOWMULTISELECT);
    request.executables = !save && (record.Flags & OFN_EXECUTABLES);
    if (record.lpstrTitle) request.title = record.lpstrTitle;
    if (record.lpstrInitialDir) request.initialDir = record.lpstrInitialDir;
    // A name already in the buffer is the one the dialog proposes.
    const std::string_view proposed(record.lpstrFile, strnlen(record.lpstrFile, record.nMaxFile));
    // Set after lpstrInitialDir, so a folder in the file buffer wins over it.
    if (proposed.find('/') != std::string_view::npos) request.initialDir = FolderOf(proposed);
    request.initialName = NameOf(proposed);
    ReadFilters(record.lpstrFilter, &request);
    const DWORD count = static_cast<DWORD>(request.filters.size());
    // From 1-based to 0-based: 3 of 4 filters becomes 2, while 0 or a number past the end selects
    // the first.
    request.filterIndex =
        record.nFilterIndex >= 1 && record.nFilterIndex <= count ? int(record.nFilterIndex) - 1 : 0;
    return request;
}

// The folder the chosen files share: where a multiple selection's names
// start.
std::string SharedFolder(const std::vector<std::string>& paths) {
    // Starts at the first path's folder and climbs until each path lies below it: "/a/b/x" and
    // "/a/c/y" end at "/a". The slash tested after the prefix keeps "/a/bc/x" from counting as
    // inside "/a/b". The list must not be empty.
    std::string folder(FolderOf(paths.front()));
    for (const std::string& path : paths)
        while (folder != "/" && !folder.empty() &&
               !(path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                 path[folder.size()] == '/'))
            folder = FolderOf(folder);
    return folder;
}

// lpstrFile as the header describes it; false when it does not fit.
bool FillFileBuffer(OPENFILENAME* record, const std::vector<std::string>& paths) {
    std::string text;
    std::size_t nameStart = 0;
    if (paths.size() == 1) {
        text = paths.front();
        // The name is the tail of the path, so for "/m/a.mid" it starts at 8 - 5 = 3.
        nameStart = text.size() - NameOf(text).size();
        text.push_back('\0');
    } else {
        const std::string folder = SharedFolder(paths);
        text = folder;
        text.push_back('\0');
        nameStart = text.size();
        // Drops the folder and its separator; the root is its own separator. A file deeper than
        // the shared folder keeps the rest of its path, as "b/x".
        const std::size_t skip = folder == "/" ? 1 : folder.size() + 1;
        for (const std::string& path : paths) {
            text.append(path, skip);
            text.push_back('\0');
        }
    }
    text.push_back('\0');
    // The size counts the closing NULs, so a path of 8 characters needs a buffer of 10. The second
    // limit keeps the offsets within a WORD.
    if (text.size() > record->nMaxFile || text.size() > 0xFFFF) return false;
    std::memcpy(record->lpstrFile, text.data(), text.size());
    record->nFileOffset = static_cast<WORD>(nameStart);
    const std::string_view first(record->lpstrFile + nameStart);
    // Searched in the name alone, so a dot in a folder does not count. For "/m/a.mid" the
    // extension starts at 3 + 1 + 1 = 5; several files give 0.
    const std::size_t dot = paths.size() == 1 ? first.rfind('.') : std::string_view::npos;
    record->nFileExtension =
        static_cast<WORD>(dot == std::string_view::npos ? 0 : nameStart + dot + 1);
    if (record->lpstrFileTitle && record->nMaxFileTitle > 0) {
        // Several files have no one title, so the title becomes empty. A long title is cut to
        // leave room for its NUL.
        const std::string_view title = paths.size() == 1 ? first : std::string_view();
        const std::size_t n = std::min<std::size_t>(title.size(), record->nMaxFileTitle - 1);
        title.copy(record->lpstrFileTitle, n);
        record->lpstrFileTitle[n] = '\0';
    }
    return true;
}

// True for a folder as well; a path that stat cannot reach counts as absent.
bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

BOOL RunDialog(OPENFILENAME* record, bool save) {
    lastError = 0;
    if (!record || !record->lpstrFile || record->nMaxFile == 0) {
        lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    pu::FileDialogRequest request = RequestFor(*record, save);
    pu::FileDialogPresenter* presenter = currentPresenter.load();
    for (;;) {
        std::optional<pu::FileDialogAnswer> answer;
        // Without a presenter the answer stays empty, which ends as a cancel with error 0.
        if (presenter) answer = presenter->choose(request);
        if (!answer || answer->paths.empty()) return FALSE;
        std::vector<std::string>& paths = answer->paths;
        for (const std::string& path : paths)
            if (path.empty()) return FALSE;
        if (!request.multiple) paths.resize(1);
        // Done before the overwrite question, so that the file asked about is the one returned:
        // "song" with "mid" is checked as "song.mid".
        if (save && record->lpstrDefExt && *record->lpstrDefExt &&
            NameOf(paths.front()).find('.') == std::string_view::npos)
            paths.front() += std::string(".") + record->lpstrDefExt;
        if (save && (record->Flags & OFN_OVERWRITEPROMPT) && FileExists(paths.front())) {
            const std::string question =
                paths.front() + " already exists.\nDo you want to replace it?";
            const char* title = record->lpstrTitle ? record->lpstrTitle : "Save As";
            if (MessageBox(record->hwndOwner, question.c_str(), title,
                           MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
                // The refused path becomes the proposal of the next round.
                request.initialDir = FolderOf(paths.front());
                request.initialName = NameOf(paths.front());
                continue;
            }
        }
        if (answer->filterIndex >= 0 &&
            answer->filterIndex < static_cast<int>(request.filters.size()))
            record->nFilterIndex = static_cast<DWORD>(answer->filterIndex + 1);
        std::memset(record->lpstrFile, 0, record->nMaxFile);
        if (!FillFileBuffer(record, paths)) {
            // Never a cut path: the buffer stays empty and the caller learns why.
            std::memset(record->lpstrFile, 0, record->nMaxFile);
            lastError = FNERR_BUFFERTOOSMALL;
            return FALSE;
        }
        return TRUE;
    }
}

} // namespace

BOOL GetOpenFileName(OPENFILENAME* record) {
    return RunDialog(record, false);
}

BOOL GetSaveFileName(OPENFILENAME* record) {
    return RunDialog(record, true);
}

DWORD CommDlgExtendedError() {
    return lastError;
}

namespace platform::user {

// The returned presenter can be put back later. A dialog already running keeps the pointer it
// loaded, so the old presenter must live until that dialog ends.
FileDialogPresenter* SetFileDialogPresenter(FileDialogPresenter* presenter) {
    return currentPresenter.exchange(presenter);
}

} // namespace platform::user
