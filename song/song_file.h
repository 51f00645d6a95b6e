// Loading a song file without the song list and the window title, as the
// command-line tools, the fuzz target and the benchmarks do: file buffer,
// file read, header check and track table, event list, through the
// program's own steps.
#pragma once

#include "platform/win_types.h"

#include <cstddef>

struct SongFileLoad {
    bool headerRead = false; // ReadHeader ran
    int headerResult = -1;   // and gave this
};

// Loads the file at `path` into songHeader (bound here). The previous event
// list is emptied first, so eventList is set exactly when this load built one.
SongFileLoad loadSongFromFile(HWND hwnd, const char* path);

// The same for a file image already in memory; `name` stands for the path
// in messages.
SongFileLoad loadSongFromImage(HWND hwnd, const BYTE* bytes, std::size_t size, const char* name);

// Returns the header check's result (the format, or -2 after a Yes to the
// damaged-track question), or -1 when the file was not usable. Whether the
// event list was built shows in songHeader->eventList.
int loadSongFile(HWND hwnd, const char* path);
