#include "song/midi_file.h"

#include "platform/kernel/file.h"
#include "song/byte_reader.h"
#include "song/load_handoff.h"
#include "song/song_blocks.h"
#include "song/song_header.h"
#include "song/warning.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr DWORD kReadPiece = 32000;
constexpr DWORD kHeaderDataLength = 6;

// Length of an open file; 0 when it cannot be told (also beyond 2 GB).
DWORD lengthOfOpenFile(HFILE file) {
    LONG end = _llseek(file, 0, FILE_END);
    return end > 0 ? static_cast<DWORD>(end) : 0;
}

bool bytesAt(const char* pattern, DWORD offset) {
    return findInBuffer(pattern, readerBounds.data, readerBounds.length, offset, offset + 1) ==
           static_cast<LONG>(offset);
}

// Locates "MThd": at the start, or after the first "RIFF". -1 when absent
// (the message has been shown).
LONG findHeader(const char* path, DWORD fileLength) {
    if (bytesAt("MThd", 0)) return 0;
    const BYTE* data = readerBounds.data;
    DWORD size = readerBounds.length;
    LONG riff = findInBuffer("RIFF", data, size, 0, fileLength);
    if (riff < 0) {
        std::string text = std::string(path ? path : "") + "\n is Not a MIDI-File !";
        showWarning(text.c_str(), "ERROR");
        return -1;
    }
    LONG header = findInBuffer("MThd", data, size, static_cast<DWORD>(riff), fileLength);
    if (header < 0) {
        showWarning("This RIFF-File has no MIDI-File-Header !", "ERROR");
        return -1;
    }
    showWarning("This is a RIFF-File !", "Note");
    return header;
}

// Locates the chunks after the first one. Returns the header's result so far
// (`format`), -2 when the user keeps the tracks before a damaged one, -1 when
// the user refuses.
int locateTracks(SongHeader& song, int format) {
    TrackRecord* table = song.trackTable;
    for (WORD i = 1; i < song.trackCount; ++i) {
        const TrackRecord& prev = table[i - 1];
        TrackRecord& track = table[i];
        // 64-bit sums: a huge length must not wrap around into the file.
        std::uint64_t start = std::uint64_t{prev.chunkStart} + prev.chunkLength + 8;
        track.chunkStart = static_cast<DWORD>(std::min<std::uint64_t>(start, UINT32_MAX));
        track.readPos = track.chunkStart - 4;
        track.chunkLength = readBE32(track);
        if (std::uint64_t{track.chunkStart} + track.chunkLength > song.fileLength) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Invalid Track Header !!!\n%d from %u Tracks could be OK.\nSystem Crash "
                          "is possible!\n\nPlay anyway ?",
                          int{i}, unsigned{song.trackCount});
            if (!askWarning(text, "ERROR")) return -1;
            song.trackCount = i;
            return -2;
        }
    }
    return format;
}

void initTrack(TrackRecord& track, SongHeader& song) {
    // A chunk that claims more data than the file holds ends at the end of
    // the file.
    std::uint64_t end = std::uint64_t{track.chunkStart} + track.chunkLength;
    DWORD limit = std::max(song.fileLength, track.chunkStart);
    track.chunkEnd = static_cast<DWORD>(std::min<std::uint64_t>(end, limit));
    track.chunkLength = track.chunkEnd - track.chunkStart;
    track.readPos = track.chunkStart;
    track.pendingDelta = 0;
    track.trackTime = 0;
    track.eventCount = 0;
    track.channel = 0;
    track.patch = 0xFF;
    track.patchChanges = 0;
    track.pan = 64;
    track.volume = 126;
    std::memset(track.text, 0, sizeof track.text);
    track.song = &song;
}

} // namespace

// Only a regular file is a song. The open does not wait (a FIFO without a
// writer would block it, a device might never answer); anything else than a
// regular file is refused before a byte is read.
SongFile::SongFile(const char* path) : handle_(HFILE_ERROR) {
    if (!path) return;
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Cooperating writers wait while the song is read.
    ::flock(fd, LOCK_SH | LOCK_NB);
    handle_ = fd;
}

SongFile::~SongFile() {
    close();
}

DWORD SongFile::length() const {
    return isOpen() ? lengthOfOpenFile(handle_) : 0;
}

void SongFile::close() {
    if (isOpen()) _lclose(handle_);
    handle_ = HFILE_ERROR;
}

int allocFileBuffer(DWORD length) {
    if (!songHeader) return 0;
    SongHeader& song = *songHeader;
    song.fileLength = length;
    song.fileBuffer = nullptr;
    setReaderBounds(nullptr, 0);
    BYTE* buffer = nullptr;
    if (length == 0) {
        // An empty file has no buffer; reading it gives nothing.
        releaseBlock(fileBufferBlock);
    } else if (!(buffer = static_cast<BYTE*>(replaceBlock(fileBufferBlock, length)))) {
        showWarning("No File-Buffer ", "ERROR");
        return 0;
    }
    song.fileBuffer = buffer;
    setReaderBounds(buffer, length);
    char text[40];
    std::snprintf(text, sizeof text, "File Len: %lu", static_cast<unsigned long>(length));
    if (loadHandoff().showFileLength) loadHandoff().showFileLength(text);
    return 1;
}

int makeFileBuffer(const SongFile& file) {
    if (!songHeader) return 0;
    if (!file.isOpen()) {
        songHeader->fileLength = 0;
        return 0;
    }
    return allocFileBuffer(file.length());
}

DWORD readSongFile(const SongFile& file, BYTE* buffer) {
    if (!songHeader || !buffer || !file.isOpen()) return 0;
    DWORD total = std::min(file.length(), songHeader->fileLength);
    for (DWORD offset = 0; offset < total; offset += kReadPiece) {
        _llseek(file.handle(), static_cast<LONG>(offset), FILE_BEGIN);
        _lread(file.handle(), buffer + offset, std::min(kReadPiece, total - offset));
    }
    return total;
}

LONG findInBuffer(const char* pattern, const BYTE* buffer, DWORD size, DWORD start, DWORD limit) {
    std::size_t length = pattern ? std::strlen(pattern) : 0;
    if (length == 0 || !buffer || length > size) return -1;
    // Only offsets where the whole pattern fits inside the buffer.
    DWORD last = static_cast<DWORD>(std::min<std::uint64_t>(limit, size - length + 1));
    for (DWORD offset = start; offset < last; ++offset) {
        const void* hit = std::memchr(buffer + offset, pattern[0], last - offset);
        if (!hit) return -1;
        offset = static_cast<DWORD>(static_cast<const BYTE*>(hit) - buffer);
        if (std::memcmp(buffer + offset, pattern, length) == 0) return static_cast<LONG>(offset);
    }
    return -1;
}

int ReadHeader(const char* path) {
    if (!songHeader) return -1;
    SongHeader& song = *songHeader;

    LONG found = findHeader(path, song.fileLength);
    if (found < 0) return -1;
    auto header = static_cast<DWORD>(found);

    TrackRecord scratch{};
    scratch.song = &song;
    scratch.readPos = header + 4;
    if (readBE32(scratch) != kHeaderDataLength) {
        showWarning("Invalid VOD-Header-Chunk Length", "ReadHeader");
        return -1;
    }

    song.format = readBE16(scratch);
    if (song.format > 1) {
        char text[40];
        std::snprintf(text, sizeof text, "Cannot process Format %u", unsigned{song.format});
        showWarning(text, "ERROR");
        return -1;
    }

    WORD tracks = readBE16(scratch);
    if (tracks > kMaxTracks) {
        char text[100];
        std::snprintf(text, sizeof text,
                      "This song has %ld tracks.\nAll tracks above 250 will be skipped.",
                      long{tracks});
        showWarning(text, "QUARN");
        tracks = kMaxTracks;
    }
    song.trackCount = tracks;

    song.trackTable = nullptr;
    auto* table =
        static_cast<TrackRecord*>(replaceBlock(trackTableBlock, tracks * sizeof(TrackRecord)));
    if (!table || tracks == 0) {
        showWarning("No Scan-Buffer ", "ERROR");
        return -1;
    }
    song.trackTable = table;

    // The tempo change and the position display divide by the division.
    song.division = readBE16(scratch);
    if (song.division == 0) {
        showWarning("Invalid Division 0", "ReadHeader");
        return -1;
    }

    if (!bytesAt("MTrk", header + 14)) {
        showWarning("No Track(s) in Midi-File", "ReadHeader");
        return -1;
    }

    table[0].chunkStart = header + 22;
    table[0].readPos = header + 18;
    table[0].chunkLength = readBE32(table[0]);

    int result = locateTracks(song, song.format);
    if (result == -1) return -1;

    for (WORD k = 0; k < song.trackCount; ++k)
        initTrack(table[k], song);
    return result;
}
