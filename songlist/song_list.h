// The song list (the play list of the main window): a list box whose entries
// are song paths and whose selection is the current entry; stepping through
// it, the wait between songs, removing entries, and the small path
// operations around it.
#pragma once

#include "platform/user/user.h"

#include <string>

// The size of the blocks a song-list file and a file dialog's answer are
// read into; also the most a song-list file may hold.
constexpr std::size_t kListBufferSize = 32000;

// Set at window creation (null when they could not be had: loading and
// saving song-list files then do nothing).
extern char* fileNameBuffer;     // a file dialog's answer, zeroed before each dialog
extern char* songListBuffer;     // a song-list file while it is read or written
extern std::string songListPath; // the current song-list file: the target of Save
extern std::string listDir;      // where the song-list dialogs open
// The delay setting: the wait between songs is songDelay - 1 seconds (1 to 61).
extern WORD songDelay;
// Play a song as soon as it is loaded.
extern WORD autoStartOption;

// The index of the first entry of `list` that equals `path` (paths compare
// exactly), after selecting it; -1 when there is none (the selection stays).
int FindSong(HWND list, const char* path);
// Appends `path` at the end of `list` and selects it; returns its index.
int appendSong(HWND list, const char* path);
// The text of entry `index` of `list`, empty for a bad index.
std::string songAt(HWND list, LRESULT index);

// An absolute path, so that a change of the current folder does not change
// which file an entry names. "." components and doubled slashes go; ".."
// stays, since through a symbolic link it need not undo the name before it.
// A relative path is taken in `base` (the current folder when empty).
std::string absolutePath(const std::string& path, const std::string& base = "");
// The directory of `path` without a trailing '/': "/midi/a.mid" gives
// "/midi", a file in the root "/", a bare file name "".
std::string DirectoryOf(const std::string& path);
// Whether the extension of `path` (from its last dot in the name) equals
// `extension` (dot included), ASCII letter case ignored.
bool HasExtension(const char* path, const char* extension);
// A regular file that can be opened for reading: folders and FIFOs never
// reach the loader.
bool songFileExists(const char* path);

// loadSong of `path`, copied into fileNameBuffer first as every way into a
// load does.
int loadSongPath(HWND hwnd, const std::string& path);

// Command 206 (the list's notification, or the program's request with
// lParam 0): loads the selected entry unless it is the loaded song, and
// plays on when playback ran or Auto Start is on. Only LBN_SELCHANGE of
// the list's notifications does it.
void PlaySelectedSong(LPARAM lParam);
// CMD_NEXT. lParam 0 is the engine's request at the end of a song: with a
// delay set, the next song follows when timer 3 ends the wait. Any other
// lParam is a user's or the program's request: it ends a wait and moves on
// at once. The next entry (the first after the last) is selected and
// command 206 posted.
void NextSong(LPARAM lParam);
// CMD_BACK: the entry before the selected one (the last before the first)
// is selected and loaded before this returns.
void PreviousSong();
// Timer 3: the wait between songs is over.
void songDelayElapsed(HWND hwnd);
// Commands 27, 28 and 29.
void ClearSong();
void ClearAllSongs();
void ClearAllSongsExcept();
