// The song load: file buffer, file read, header check and track table, event
// list. The song list adds its steps around it (title, list entry, fallback,
// track table); the command-line tools, the fuzz target and the benchmarks
// load without them.
#pragma once

#include "platform/win_types.h"

#include <cstddef>

struct SongFileLoad {
    bool headerRead = false; // ReadHeader ran
    int headerResult = -1;   // and gave this
};

// What a caller adds around the load; every step may be null and gets
// `context`.
struct SongLoadSteps {
    void* context = nullptr;
    // The file's buffer is there; the file is read next.
    void (*reading)(void* context) = nullptr;
    // Nothing could be read; the message "Filesize = 0" follows.
    void (*unread)(void* context) = nullptr;
    // The header check refused the file (result -1).
    void (*refused)(void* context) = nullptr;
    // The header check gave `headerResult` (the format, or -2 after a Yes to
    // the damaged-track question); the event list is built next.
    void (*accepted)(void* context, int headerResult) = nullptr;
    // The event list is complete and songLength set (or no list could be
    // built: songHeader->eventList is null).
    void (*built)(void* context) = nullptr;
};

// Loads the file at `path` into songHeader (bound here) with the caller's
// steps. The previous event list stays until a new one is built.
SongFileLoad loadSongWith(HWND hwnd, const char* path, const SongLoadSteps& steps);

// Loads the file at `path` without steps. The previous event list is emptied
// first, so eventList is set exactly when this load built one.
SongFileLoad loadSongFromFile(HWND hwnd, const char* path);

// The same for a file image already in memory; `name` stands for the path
// in messages.
SongFileLoad loadSongFromImage(HWND hwnd, const BYTE* bytes, std::size_t size, const char* name);

// Returns the header check's result (the format, or -2 after a Yes to the
// damaged-track question), or -1 when the file was not usable. Whether the
// event list was built shows in songHeader->eventList.
int loadSongFile(HWND hwnd, const char* path);
