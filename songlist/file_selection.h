// The file dialogs for songs and song-list files, dropped files, the song's
// directory and the main window's title.
#pragma once

#include "platform/user/common_dialog.h"
#include "platform/user/user.h"

#include <string>

// The directory of the last loaded song: where the song dialog opens.
extern std::string songDir;

// Makes the directory of `path` the current directory. Returns 0 on success
// (also for an empty path or one without a directory, which change nothing),
// else -1.
int ChangeToSongDirectory(const char* path);

// Sets the main window's title to "QUARN - [name]", or "QUARN - [Untitled]"
// for an empty name; a `notice` follows it (" - notice").
void ShowSongTitle(HWND hwnd, const char* name, const std::string& notice = "");

// The dialog record with the program's filters (songs, karaoke, type 0,
// song lists, all files), owned by `hwnd`.
void InitFileDialog(HWND hwnd, OPENFILENAME* record);
// Shows the open or save dialog with the filter `filterIndex` (1-based) and
// the two buffers; non-zero when the user chose a file.
BOOL ChooseOpenFile(HWND hwnd, DWORD filterIndex, char* file, char* title, OPENFILENAME* record);
BOOL ChooseSaveFile(HWND hwnd, DWORD filterIndex, char* file, char* title, OPENFILENAME* record);
// After every file dialog: a failure's code in "File-Open-Dialog-Error No:
// 0x%lx ".
void ShowFileDialogError();

// Command 12: songs from the dialog (several at once) join the list; the
// first one loads, and playback goes on when it ran or Auto Start is on.
void LoadSongs(HWND hwnd);
// Command 14: a song-list file from the dialog; its entries join the list.
void OpenSongListFile(HWND hwnd);
// Command 16: the list written to the current song-list file; one that is
// no longer there is named in a message and not written.
void SaveSongListFile();
// Command 17: the list written to a file chosen in the dialog, which then
// is the current song-list file.
void SaveSongListFileAs(HWND hwnd);

// A multiple selection of the song dialog: the folder, a NUL, each name
// followed by a NUL, one more NUL, within `size` bytes. The files are taken
// in (takeInPaths) and the first of them plays.
void AddSelectedFiles(HWND hwnd, const char* selection, std::size_t size);
// WM_DROPFILES: the dropped files are taken in (takeInPaths) and the first
// of them plays.
void AddDroppedFiles(HWND hwnd, HDROP drop);
