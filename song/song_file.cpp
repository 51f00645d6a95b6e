/*
 * Loads a song from a path or from bytes in memory. Both ways fill the file buffer first and then
 * share one tail, the header check and the event list build, which works through songHeader.
 * Callbacks in the steps tell the caller how far the load has come.
 */
#include "song/song_file.h"

#include "song/event_list.h"
#include "song/lyrics.h"
#include "song/midi_file.h"
#include "song/song_blocks.h"
#include "song/song_header.h"
#include "song/warning.h"

#include <cstring>

namespace {

// findInBuffer returns offsets as a signed LONG with -1 for no match, so a larger image could not
// be searched.
constexpr std::size_t kLargestFile = 0x7FFFFFFF;

void step(void (*function)(void*), const SongLoadSteps& steps) {
    if (function) function(steps.context);
}

void emptyEventList() {
    bindSongHeader();
    songHeader->eventList = nullptr;
    releaseBlock(eventListBlock);
}

// The load from the header check on, once the file's bytes are in the buffer.
SongFileLoad checkAndBuild(HWND hwnd, const char* name, const SongLoadSteps& steps) {
    SongFileLoad load{true, ReadHeader(name)};
    // Only -1 stops here: with -2 the track count is already cut to the tracks before the damaged
    // one, and the build goes on.
    if (load.headerResult == -1) {
        step(steps.refused, steps);
        return load;
    }
    if (steps.accepted) steps.accepted(steps.context, load.headerResult);
    lyrics::setLoadedSongName(name);
    buildEventList(hwnd, songHeader);
    step(steps.built, steps);
    return load;
}

} // namespace

SongFileLoad loadSongWith(HWND hwnd, const char* path, const SongLoadSteps& steps) {
    bindSongHeader();
    // One open per load: the file measured is the file read.
    SongFile file(path);
    if (!makeFileBuffer(file)) return {};
    step(steps.reading, steps);
    // A file that shrank since it was measured gives a smaller count, which the header check then
    // takes as the length.
    songHeader->fileLength = readSongFile(file, songHeader->fileBuffer);
    file.close();
    if (songHeader->fileLength == 0) {
        step(steps.unread, steps);
        showWarning("Filesize = 0", "ERROR");
        return {};
    }
    return checkAndBuild(hwnd, path, steps);
}

SongFileLoad loadSongFromFile(HWND hwnd, const char* path) {
    emptyEventList();
    return loadSongWith(hwnd, path, {});
}

SongFileLoad loadSongFromImage(HWND hwnd, const BYTE* bytes, std::size_t size, const char* name) {
    emptyEventList();
    songHeader->fileLength = 0;
    if (size == 0 || size > kLargestFile || !allocFileBuffer(static_cast<DWORD>(size))) return {};
    std::memcpy(songHeader->fileBuffer, bytes, size);
    return checkAndBuild(hwnd, name, {});
}

int loadSongFile(HWND hwnd, const char* path) {
    SongFileLoad load = loadSongFromFile(hwnd, path);
    return load.headerRead ? load.headerResult : -1;
}
