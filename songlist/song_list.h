// The song list (the play list of the main window): a list box whose entries
// are song paths and whose selection is the current entry; stepping through
// it, the wait between songs, removing entries, and the small path
// operations around it.
#pragma once

#include "platform/user/user.h"

#include <string>

// The size of the block a file dialog's answer is read into.
constexpr std::size_t kListBufferSize = 32000;

// Set at window creation (null when it could not be had: the file dialogs
// then do nothing).
extern char* fileNameBuffer;     // a file dialog's answer, zeroed before each dialog
extern std::string songListPath; // the current song-list file: the target of Save
extern std::string listDir;      // where the song-list dialogs open: the list used last

// The song-list file `path` was opened or saved: its folder becomes listDir
// (kept in the profile as LastListPath).
void rememberListFolder(const std::string& path);
// listDir, read from the profile (else the program folder) when still empty.
const std::string& listFolder();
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
// Why `path` cannot be loaded as a song, or null for a regular file that can
// be opened for reading: folders and FIFOs never reach the loader.
const char* notASongFile(const char* path);
// A regular file that can be opened for reading (notASongFile gives null).
bool songFileExists(const char* path);

// loadSong of `path`, copied into fileNameBuffer first as every way into a
// load does.
int loadSongPath(HWND hwnd, const std::string& path);

// Command 206 (the list's notification, or the program's request with
// lParam 0): loads the selected entry unless it is the loaded song, and
// plays on when playback ran or Auto Start is on. Only LBN_SELCHANGE of
// the list's notifications does it. An entry whose file is not there loads
// nothing; the title says so.
void PlaySelectedSong(LPARAM lParam);
// Entry `index` is selected and played as command 206 does, now; a wait
// between songs ends.
void playEntry(HWND hwnd, LRESULT index);
// CMD_NEXT. lParam 0 is the engine's request at the end of a song: with a
// delay set, the next song follows when timer 3 ends the wait. Any other
// lParam is a user's or the program's request: it ends a wait and moves on
// at once. The next entry whose file is there (after the last, the first)
// is selected and command 206 posted; entries stepped over stay in the
// list and are named in the title. With no such entry at all the title
// says so and nothing more happens.
void NextSong(LPARAM lParam);
// CMD_BACK: the entry before the selected one whose file is there (before
// the first, the last) is selected and loaded before this returns.
void PreviousSong();
// Timer 3: the wait between songs is over.
void songDelayElapsed(HWND hwnd);
// Commands 27, 28 and 29.
void ClearSong();
void ClearAllSongs();
void ClearAllSongsExcept();
