/*
 * Connects the file dialogs and dropped files to the song list. The open and save commands share a
 * sequence: prepareDialog resets the record and clears fileNameBuffer, a Choose function sets the
 * remaining fields and runs the dialog, and the answer comes back in that buffer. Picked and
 * dropped songs end up as paths handed to takeInPaths, while list files go to openSongListPath or
 * SaveSongList. songListPath is the file that a plain Save writes to.
 */
#include "songlist/file_selection.h"

#include "platform/kernel/profile.h"
#include "platform/user/message_box.h"
#include "songlist/intake.h"
#include "songlist/list_file.h"
#include "songlist/load_song.h"
#include "songlist/song_list.h"
#include "window_state/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// The folder in which the dialog of LoadSongs starts.
std::string songDir;

namespace {

constexpr std::size_t kTitleSize = 256;
char fileTitleBuffer[kTitleSize] = {};

// Description and pattern pairs, each NUL-terminated, ended by one more NUL.
constexpr char kFilters[] = "MIDI Files  (*.Mid)\0*.mid\0"
                            "Karaoke Files  (*.Kar)\0*.kar\0"
                            "MIDI 0 Files  (*.Mi0)\0*.mi0\0"
                            "Song-List Files  (*.Sls)\0*.sls\0"
                            "All Files  (*.*)\0*.*\0";
// Filter indexes count the pairs of kFilters from 1, so song-list files are number 4. Reordering
// the pairs means changing these constants too.
constexpr DWORD kSongFilter = 1;
constexpr DWORD kListFilter = 4;

// The record for one of the program's dialogs, answering into fileNameBuffer.
void prepareDialog(HWND hwnd, OPENFILENAME* record, DWORD flags, const std::string& folder) {
    // This must come first: it overwrites the whole record, including the smaller nMaxFile that is
    // replaced below.
    InitFileDialog(hwnd, record);
    record->lpstrFile = fileNameBuffer;
    record->nMaxFile = static_cast<DWORD>(kListBufferSize);
    record->Flags = flags;
    record->lpstrInitialDir = folder.c_str();
    std::memset(fileNameBuffer, 0, kListBufferSize);
}

// The fields ChooseOpenFile and ChooseSaveFile set.
void setChoice(HWND hwnd, DWORD filterIndex, char* file, char* title, OPENFILENAME* record) {
    record->hwndOwner = hwnd;
    record->lpstrFile = file;
    record->lpstrFileTitle = title;
    // Without a title buffer the size is 0, in place of the default from InitFileDialog.
    record->nMaxFileTitle = title ? static_cast<DWORD>(kTitleSize) : 0;
    record->nFilterIndex = filterIndex;
}

} // namespace

// Changes the working directory of the whole process, which affects how relative paths resolve
// afterwards. A null or empty path, or one for which DirectoryOf gives nothing, counts as success
// and changes nothing; -1 means that chdir failed.
int ChangeToSongDirectory(const char* path) {
    if (!path || !*path) return 0;
    const std::string directory = DirectoryOf(path);
    if (directory.empty()) return 0;
    return chdir(directory.c_str()) == 0 ? 0 : -1;
}

// A null or empty name shows as "QUARN - [Untitled]"; a notice follows after " - ".
void ShowSongTitle(HWND hwnd, const char* name, const std::string& notice) {
    std::string title = std::string("QUARN - [") + (name && *name ? name : "Untitled") + "]";
    if (!notice.empty()) title += " - " + notice;
    SetWindowText(hwnd, title.c_str());
}

void InitFileDialog(HWND hwnd, OPENFILENAME* record) {
    *record = OPENFILENAME{};
    record->lStructSize = sizeof(OPENFILENAME);
    record->hwndOwner = hwnd;
    record->lpstrFilter = kFilters;
    record->nFilterIndex = 1;
    record->nMaxFile = 80;
    record->nMaxFileTitle = 14;
    record->lpstrDefExt = "txt";
}

BOOL ChooseOpenFile(HWND hwnd, DWORD filterIndex, char* file, char* title, OPENFILENAME* record) {
    setChoice(hwnd, filterIndex, file, title, record);
    return GetOpenFileName(record);
}

BOOL ChooseSaveFile(HWND hwnd, DWORD filterIndex, char* file, char* title, OPENFILENAME* record) {
    setChoice(hwnd, filterIndex, file, title, record);
    return GetSaveFileName(record);
}

// The commands call this after a choice and after a cancel alike. Cancelling leaves the error code
// at 0, so no message appears.
void ShowFileDialogError() {
    const DWORD code = CommDlgExtendedError();
    if (code == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "File-Open-Dialog-Error No: 0x%lx ",
                  static_cast<unsigned long>(code));
    MessageBox(nullptr, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

void LoadSongs(HWND hwnd) {
    if (!fileNameBuffer) return;
    OPENFILENAME record{};
    prepareDialog(hwnd, &record, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY, songDir);
    // nFileOffset tells the two answer layouts apart. For "/m/a.mid" it is 3, within the string of
    // length 8. With several files the buffer holds "/m", a NUL and then the names, so the offset
    // 3 lies beyond the string length 2.
    if (ChooseOpenFile(hwnd, kSongFilter, fileNameBuffer, fileTitleBuffer, &record)) {
        // Several files: the folder ends before the first name. The first
        // one taken plays as a selected entry does: playback stops and goes
        // on with it when it ran or Auto Start is on.
        if (record.nFileOffset > std::strlen(fileNameBuffer))
            AddSelectedFiles(hwnd, fileNameBuffer, kListBufferSize);
        else
            takeInPaths(hwnd, {fileNameBuffer}, true);
    }
    ShowFileDialogError();
}

void OpenSongListFile(HWND hwnd) {
    if (!fileNameBuffer) return;
    OPENFILENAME record{};
    prepareDialog(hwnd, &record, OFN_HIDEREADONLY, listFolder());
    if (ChooseOpenFile(hwnd, kListFilter, fileNameBuffer, fileTitleBuffer, &record)) {
        SongIntake intake;
        openSongListPath(hwnd, fileNameBuffer, intake);
    }
    ShowFileDialogError();
}

void SaveSongListFile() {
    // An empty path means the list has no file yet, so there is nothing to write to.
    if (songListPath.empty()) return;
    // A list file moved or deleted meanwhile: saying nothing would let the
    // user take the list as saved.
    if (!songFileExists(songListPath.c_str())) {
        reportFileError("The Song-List File cannot be written:", songListPath.c_str(),
                        "It is no longer there; Save Song-List As writes the list anew.");
        return;
    }
    SaveSongList(songListPath.c_str());
}

void SaveSongListFileAs(HWND hwnd) {
    if (!fileNameBuffer) return;
    OPENFILENAME record{};
    // Where the list was opened or saved last, so that the name proposed is
    // asked about when it is there.
    prepareDialog(hwnd, &record, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, listFolder());
    record.lpstrDefExt = "sls";
    // The current list's name is proposed.
    const std::size_t slash = songListPath.rfind('/');
    const std::string name =
        slash == std::string::npos ? songListPath : songListPath.substr(slash + 1);
    // The copy adds no terminator. It relies on prepareDialog having zeroed the buffer, and
    // stopping one byte short keeps the last zero. It therefore has to stay between prepareDialog
    // and ChooseSaveFile.
    name.copy(fileNameBuffer, std::min(name.size(), kListBufferSize - 1));
    if (ChooseSaveFile(hwnd, kListFilter, fileNameBuffer, fileTitleBuffer, &record)) {
        const std::string path = absolutePath(fileNameBuffer);
        // Only a result of 1 makes the new path the current list file and enables the Save
        // command. After any other result, plain Save still refers to the former file.
        if (SaveSongList(path.c_str()) == 1) {
            songListPath = path;
            rememberListFolder(path);
            EnableMenuItem(GetMenu(hwnd), CMD_SAVE_LIST, MF_BYCOMMAND | MF_ENABLED);
        }
    }
    ShowFileDialogError();
}

// Splits a multiple selection, laid out as the folder and then the names, each ended by a NUL,
// with an empty name as the end. "/m", "a.mid", "b.mid" gives "/m/a.mid" and "/m/b.mid". The
// strnlen limits and the test against size keep the reading inside the buffer even when the final
// NUL is absent.
void AddSelectedFiles(HWND hwnd, const char* selection, std::size_t size) {
    const std::string_view text(selection, strnlen(selection, size));
    std::string folder(text);
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The root folder becomes an empty prefix, since the slash added below would otherwise be
    // doubled: "/" and "a.mid" give "/a.mid".
    const std::string prefix = folder == "/" ? "" : folder;
    std::vector<std::string> paths;
    for (std::size_t at = text.size() + 1; at < size && selection[at];) {
        const std::string_view name(selection + at, strnlen(selection + at, size - at));
        at += name.size() + 1;
        paths.push_back(prefix + "/" + std::string(name));
    }
    takeInPaths(hwnd, paths, true);
}

void AddDroppedFiles(HWND hwnd, HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<std::string> paths;
    for (UINT i = 0; i < count; ++i) {
        // The first query returns the length without the terminator, hence the extra byte. The
        // second fills the string and returns the characters copied, and resizing to that count
        // cuts the NUL off again.
        std::string path(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
        path.resize(DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size())));
        if (!path.empty()) paths.push_back(path);
    }
    // This releases the drop handle, so the names must have been copied out before it.
    DragFinish(drop);
    takeInPaths(hwnd, paths, true);
    SetActiveWindow(hwnd);
}
