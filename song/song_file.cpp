#include "song/song_file.h"

#include "song/event_list.h"
#include "song/midi_file.h"
#include "song/song_blocks.h"
#include "song/song_header.h"
#include "song/warning.h"

#include <cstring>

namespace {

constexpr std::size_t kLargestFile = 0x7FFFFFFF;

void startLoad() {
    bindSongHeader();
    songHeader->eventList = nullptr;
    releaseBlock(eventListBlock);
}

SongFileLoad readHeaderAndBuild(HWND hwnd, const char* name) {
    SongFileLoad load{true, ReadHeader(name)};
    if (load.headerResult != -1) buildEventList(hwnd, songHeader);
    return load;
}

} // namespace

SongFileLoad loadSongFromFile(HWND hwnd, const char* path) {
    startLoad();
    if (!makeFileBuffer(path)) return {};
    songHeader->fileLength = readSongFile(path, songHeader->fileBuffer);
    if (songHeader->fileLength == 0) {
        showWarning("Filesize = 0", "ERROR");
        return {};
    }
    return readHeaderAndBuild(hwnd, path);
}

SongFileLoad loadSongFromImage(HWND hwnd, const BYTE* bytes, std::size_t size, const char* name) {
    startLoad();
    songHeader->fileLength = 0;
    if (size == 0 || size > kLargestFile || !allocFileBuffer(static_cast<DWORD>(size))) return {};
    std::memcpy(songHeader->fileBuffer, bytes, size);
    return readHeaderAndBuild(hwnd, name);
}

int loadSongFile(HWND hwnd, const char* path) {
    SongFileLoad load = loadSongFromFile(hwnd, path);
    return load.headerRead ? load.headerResult : -1;
}
