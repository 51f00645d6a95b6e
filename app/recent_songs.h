// File → Recent Songs: the songs and song lists opened last, newest first,
// kept in the profile (section Recent, keys File1 ... File8); each song
// opened also joins the desktop's shared list of recent files.
#pragma once

#include "platform/user/user.h"

#include <ctime>
#include <string>
#include <vector>

// The list as the profile keeps it, newest first.
std::vector<std::string> readRecentSongs(const char* profile);
// The opened-file step of the song list: `path` goes to the top of the list
// (the profile and the menu), and a song to the desktop's recent files.
void rememberOpenedFile(const std::string& path);
// Shows the list in the window's File → Recent Songs: "&1 path" ..., a file
// that is no longer there grayed.
void fillRecentMenu(HWND hwnd);
// Command CMD_RECENT_FIRST + index: opens the entry through the song list's
// intake (a song plays, a list's first song); one that is no longer there is named in a message and
// removed.
void openRecentSong(HWND hwnd, UINT index);

// The desktop's shared list: $XDG_DATA_HOME/recently-used.xbel (default
// ~/.local/share); empty without a home.
std::string recentFilesPath();
// Adds `song` (absolute) to the XBEL list at `xbel`, or marks it used again
// at `now`. Other programs share the file: the change is made under a lock
// of its folder and written as a whole new file renamed over the old, so no
// reader sees it torn and no writer's entry is lost. A file that is not an
// XBEL list is left alone. False when nothing was written.
bool addToRecentFiles(const std::string& xbel, const std::string& song, std::time_t now);
