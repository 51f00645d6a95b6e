/*
 * Loads a song from disk or memory into the shared songHeader. Both ways first drop the old event
 * list, then fill the file buffer, and join in readHeaderAndBuild, which checks the header and
 * builds the new list. An exit before that point returns a default SongFileLoad, so headerRead
 * false means the bytes never reached the header check. Timings go to stderr.
 */
#include "song/songfile.h"

#include "song/eventlist.h"
#include "song/midifile.h"
#include "song/songblocks.h"
#include "song/songheader.h"
#include "song/warning.h"

#include <cstring>
#include <chrono>
#include <cstdio>
static double nowMs() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

namespace {

constexpr std::size_t LARGEST_FILE = 0x7FFFFFFF;

// Binding comes first because the next line writes through songHeader. The pointer is cleared
// before its block is released, so it does not refer to released memory.
void startLoad() {
    bindSongHeader();
    songHeader->eventList = nullptr;
    releaseBlock(eventListBlock);
}

SongFileLoad readHeaderAndBuild(HWND hwnd, const char* name) {
    double t0 = nowMs();
    SongFileLoad load{true, ReadHeader(name)};
    double t1 = nowMs();
    // Only -1 stops the build; -2 goes on to it like a format number.
    if (load.headerResult != -1) buildEventList(hwnd, songHeader);
    double t2 = nowMs();
    std::fprintf(stderr, "header %.2f build %.2f\n", t1 - t0, t2 - t1);
    return load;
}

} // namespace

SongFileLoad loadSongFromFile(HWND hwnd, const char* path) {
    double t0 = nowMs();
    startLoad();
    if (!makeFileBuffer(path)) return {};
    double t1 = nowMs();
    songHeader->fileLength = readSongFile(path, songHeader->fileBuffer);
    std::fprintf(stderr, "startms %.2f buffer %.2f read %.2f\n", t0, t1 - t0, nowMs() - t1);
    if (songHeader->fileLength == 0) {
        showWarning("Filesize = 0", "ERROR");
        return {};
    }
    return readHeaderAndBuild(hwnd, path);
}

SongFileLoad loadSongFromImage(HWND hwnd, const BYTE* bytes, std::size_t size, const char* name) {
    startLoad();
    songHeader->fileLength = 0;
    // The size limit is tested before the cast, so the narrowing to DWORD loses nothing.
    if (size == 0 || size > LARGEST_FILE || !allocFileBuffer(static_cast<DWORD>(size))) return {};
    std::memcpy(songHeader->fileBuffer, bytes, size);
    return readHeaderAndBuild(hwnd, name);
}

int loadSongFile(HWND hwnd, const char* path) {
    SongFileLoad load = loadSongFromFile(hwnd, path);
    return load.headerRead ? load.headerResult : -1;
}
