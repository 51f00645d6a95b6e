// The one way a song file becomes the current song in the window: the file
// dialog, the song list, the start-up load and the fallback after a failed
// load all end here. It is the song load (song/song_file.h) with the song
// list's steps around it. Playback must be stopped before (callers resume it
// if wanted).
#pragma once

#include "platform/user/user.h"

#include <string>

// The path of the song whose tracks and events are loaded now (also one
// accepted with damaged tracks); empty when none is.
extern std::string loadedSongPath;

// Loads the song file at `path` (a relative path is taken in the current
// directory). On success the song is selected in the song list (appended
// when it is not there), the title, the position display and the track table
// show it, and currentSongPath names it (unless the user accepted damaged
// tracks); result 0. A missing or unreadable file changes nothing; result -1.
// A file that is not a usable song leaves the list without its selected
// entry (when that was the file), and the previous song (currentSongPath) is
// loaded again, once; when that does not load either, no song is loaded:
// nothing can be played and the track table is empty. Result -1.
int loadSong(HWND hwnd, const char* path);

// Told of each song file and song-list file the window opened (the recent
// list); set once at start-up. Null: nobody is told.
void setOpenedFileStep(void (*step)(const std::string& path));
void tellOpenedFile(const std::string& path);
