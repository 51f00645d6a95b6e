#include "songlist/file_selection.h"

#include "platform/kernel/profile.h"
#include "platform/user/message_box.h"
#include "songlist/list_file.h"
#include "songlist/load_song.h"
#include "songlist/song_list.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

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
constexpr DWORD kSongFilter = 1;
constexpr DWORD kListFilter = 4;

// The record for one of the program's dialogs, answering into fileNameBuffer.
void prepareDialog(HWND hwnd, OPENFILENAME* record, DWORD flags, const std::string& folder) {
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
    record->nMaxFileTitle = title ? static_cast<DWORD>(kTitleSize) : 0;
    record->nFilterIndex = filterIndex;
}

// The first entry whose file exists is selected and loaded.
void loadFirstPlayable(HWND hwnd) {
    const LRESULT count = SendMessage(songList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (!songFileExists(songAt(songList, i).c_str())) continue;
        SendMessage(songList, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SendMessage(hwnd, WM_COMMAND, ID_SONG_LIST, 0);
        return;
    }
}

// After new songs were appended to the list (`added` of them after the
// `oldCount` entries there were): the first new one loads. With none new,
// the entry found last (and selected) plays.
void playAdded(HWND hwnd, LRESULT oldCount, int added) {
    if (added > 0) {
        if (oldCount > 0) SendMessage(songList, LB_SETCURSEL, static_cast<WPARAM>(oldCount - 1), 0);
        SendMessage(hwnd, WM_COMMAND, CMD_NEXT, 1);
    } else {
        PostMessage(hwnd, WM_COMMAND, ID_SONG_LIST, 0);
    }
}

// Appends `path` unless the list has it (then it is selected); true when
// appended.
bool addSong(const std::string& path) {
    if (FindSong(songList, path.c_str()) >= 0) return false;
    SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>(path.c_str()));
    return true;
}

} // namespace

int ChangeToSongDirectory(const char* path) {
    if (!path || !*path) return 0;
    const std::string directory = DirectoryOf(path);
    if (directory.empty()) return 0;
    return chdir(directory.c_str()) == 0 ? 0 : -1;
}

void ShowSongTitle(HWND hwnd, const char* name) {
    const std::string title = std::string("QUARN - [") + (name && *name ? name : "Untitled") + "]";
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
    if (ChooseOpenFile(hwnd, kSongFilter, fileNameBuffer, fileTitleBuffer, &record)) {
        const int wasPlaying = StopPlayback();
        // Several files: the folder ends before the first name.
        const bool several = record.nFileOffset > std::strlen(fileNameBuffer);
        if (several)
            AddSelectedFiles(hwnd, fileNameBuffer, kListBufferSize);
        else if (isSongListPath(fileNameBuffer))
            openSongListPath(hwnd, fileNameBuffer, true); // the dialog offers song lists too
        else
            loadSong(hwnd, fileNameBuffer);
        if (wasPlaying == 1 || autoStartOption) ResumePlayback();
    }
    ShowFileDialogError();
}

bool openSongListPath(HWND hwnd, const std::string& requested, bool loadFirst) {
    if (!songListBuffer) return false;
    const std::string path = absolutePath(requested);
    std::memset(songListBuffer, 0, kListBufferSize);
    const bool read = LoadSongList(songListBuffer, path.c_str()) == 1;
    if (read && songFileExists(path.c_str())) tellOpenedFile(path);
    if (read) {
        songListPath = path;
        EnableMenuItem(GetMenu(hwnd), CMD_SAVE_LIST, MF_BYCOMMAND | MF_ENABLED);
    }
    const std::string folder = DirectoryOf(path);
    if (folder != listDir) {
        listDir = folder;
        WritePrivateProfileString("Config", "LastListPath", listDir.c_str(), profilePath.c_str());
    }
    if (read && loadFirst && loadedSongPath.empty()) loadFirstPlayable(hwnd);
    return read;
}

void OpenSongListFile(HWND hwnd) {
    if (!fileNameBuffer || !songListBuffer) return;
    if (listDir.empty()) {
        char folder[4096] = {};
        GetPrivateProfileString("Config", "LastListPath", workDir.c_str(), folder, sizeof folder,
                                profilePath.c_str());
        listDir = folder;
    }
    OPENFILENAME record{};
    prepareDialog(hwnd, &record, OFN_HIDEREADONLY, listDir);
    if (ChooseOpenFile(hwnd, kListFilter, fileNameBuffer, fileTitleBuffer, &record))
        openSongListPath(hwnd, fileNameBuffer, false);
    ShowFileDialogError();
}

void SaveSongListFile() {
    if (!songListBuffer || songListPath.empty()) return;
    // A list file moved or deleted meanwhile: saying nothing would let the
    // user take the list as saved.
    if (!songFileExists(songListPath.c_str())) {
        reportFileError("The Song-List File cannot be written:", songListPath.c_str(),
                        "It is no longer there; Save Song-List As writes the list anew.");
        return;
    }
    std::memset(songListBuffer, 0, kListBufferSize);
    SaveSongList(songListBuffer, songListPath.c_str());
}

void SaveSongListFileAs(HWND hwnd) {
    if (!fileNameBuffer || !songListBuffer) return;
    OPENFILENAME record{};
    prepareDialog(hwnd, &record, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, listDir);
    record.lpstrDefExt = "sls";
    // The current list's name is proposed.
    const std::size_t slash = songListPath.rfind('/');
    const std::string name =
        slash == std::string::npos ? songListPath : songListPath.substr(slash + 1);
    name.copy(fileNameBuffer, std::min(name.size(), kListBufferSize - 1));
    if (ChooseSaveFile(hwnd, kListFilter, fileNameBuffer, fileTitleBuffer, &record)) {
        const std::string path = fileNameBuffer;
        std::memset(songListBuffer, 0, kListBufferSize);
        if (SaveSongList(songListBuffer, path.c_str()) == 1) {
            songListPath = path;
            EnableMenuItem(GetMenu(hwnd), CMD_SAVE_LIST, MF_BYCOMMAND | MF_ENABLED);
        }
    }
    ShowFileDialogError();
}

void AddSelectedFiles(HWND hwnd, const char* selection, std::size_t size) {
    const std::string_view text(selection, strnlen(selection, size));
    std::string folder(text);
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string prefix = folder == "/" ? "" : folder;
    const LRESULT oldCount = SendMessage(songList, LB_GETCOUNT, 0, 0);
    int added = 0;
    bool songs = false, lists = false;
    for (std::size_t at = text.size() + 1; at < size && selection[at];) {
        const std::string_view name(selection + at, strnlen(selection + at, size - at));
        at += name.size() + 1;
        const std::string path = prefix + "/" + std::string(name);
        if (isSongListPath(path.c_str())) {
            lists = openSongListPath(hwnd, path, false) || lists;
        } else {
            songs = true;
            if (addSong(path)) ++added;
        }
    }
    if (songs)
        playAdded(hwnd, oldCount, added);
    else if (lists && loadedSongPath.empty())
        loadFirstPlayable(hwnd);
}

void AddDroppedFiles(HWND hwnd, HDROP drop) {
    const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<std::string> songs;
    bool lists = false;
    for (UINT i = 0; i < count; ++i) {
        std::string path(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
        path.resize(DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size())));
        if (path.empty()) continue;
        if (isSongListPath(path.c_str()))
            lists = openSongListPath(hwnd, path, false) || lists;
        else
            songs.push_back(path);
    }
    DragFinish(drop);

    const LRESULT oldCount = SendMessage(songList, LB_GETCOUNT, 0, 0);
    int added = 0;
    for (const std::string& song : songs)
        if (addSong(absolutePath(song))) ++added;
    if (added > 0 || !songs.empty())
        playAdded(hwnd, oldCount, added);
    else if (lists && loadedSongPath.empty())
        loadFirstPlayable(hwnd);
    SetActiveWindow(hwnd);
}
