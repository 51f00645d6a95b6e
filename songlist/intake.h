// The one way paths come into the song list: the command line, a second
// start, the song dialog, dropped files and song-list files all end here.
// A path joins the list only when no entry equals it (paths compare
// exactly), and only when a song-list file can keep it (no CR or LF).
#pragma once

#include "platform/user/user.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Why `path` cannot be an entry of the song list, or null: a line end in it
// would make other entries of it in a song-list file.
const char* unlistablePath(std::string_view path);
// `path` with its control bytes and backslashes escaped (\n, \r, \t, \xNN,
// \\), so that a message shows it legibly.
std::string escapedPath(std::string_view path);

// The song list's entries by path, for taking many paths at once.
class SongIntake {
  public:
    SongIntake();
    // The index of the entry equal to `path` (absolute), appended at the end
    // when there is none (then `added` is set); -1 when `path` cannot be an
    // entry (unlistablePath).
    LRESULT take(const std::string& path, bool* added = nullptr);

  private:
    std::unordered_map<std::string, LRESULT> entries_;
};

// Takes `paths` in order (a relative one in the current folder). A
// song-list file opens as a list (openSongListPath); any other path must be
// a file that can be read and joins the list unless it is there. Paths that
// cannot be taken (not there, a folder, a line end in the name) are named
// in one message with the reasons. With `loadFirst`, the first path plays
// as a selected entry does (command 206): a song its own entry, a list the
// first of its entries whose file exists; when the first is refused,
// nothing plays. True when any path was taken.
bool takeInPaths(HWND hwnd, const std::vector<std::string>& paths, bool loadFirst);

// Opens the song-list file `path` as Load Song-List does: its entries join
// the list, it becomes the current list file (Save's target) and its folder
// the list folder. The indices of its entries, in file order, go to
// `entries` when given. False when the file was refused (a message said
// why).
bool openSongListPath(HWND hwnd, const std::string& path, SongIntake& intake,
                      std::vector<LRESULT>* entries = nullptr);
