// The byte reader: every read of the file buffer after the file read goes
// through a read position (a TrackRecord's readPos) and is checked against
// the buffer's length as recorded when the buffer was made.
#pragma once

#include "shared/records.h"

struct ReaderBounds {
    const BYTE* data = nullptr;
    DWORD length = 0;
    bool endReported = false; // "Invalid End of File" shown in this load
};
extern ReaderBounds readerBounds;

// Records the buffer that every read checks against. Each call starts a new
// load, so the next read beyond the end is reported again.
void setReaderBounds(const BYTE* data, DWORD length);

// Moves a read position `count` bytes on over the end of the buffer:
// reports "Invalid End of File" the first time in a load. The position stops
// at the largest offset instead of wrapping back into the file.
DWORD passEnd(DWORD pos, DWORD count);

// A read position over the recorded buffer. The decoder keeps one in
// registers while it decodes a track and stores it back into readPos.
struct ByteCursor {
    const BYTE* data;
    DWORD length;
    DWORD pos;

    // The byte at pos, or 0 beyond the end; pos advances either way.
    BYTE next() {
        if (pos < length) return data[pos++];
        pos = passEnd(pos, 1);
        return 0;
    }
    // Passes over `count` bytes exactly as `count` calls of next() would.
    void skip(DWORD count) {
        if (count <= length && pos <= length - count)
            pos += count;
        else
            pos = passEnd(pos, count);
    }
    // The next `count` bytes (at most 4) as one big-endian number.
    DWORD bigEndian(int count) {
        DWORD value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | next();
        return value;
    }
};

inline ByteCursor cursorAt(DWORD pos) {
    return {readerBounds.data, readerBounds.length, pos};
}

// The same reads through a TrackRecord's readPos.
inline BYTE readByte(TrackRecord& track) {
    ByteCursor cursor = cursorAt(track.readPos);
    BYTE b = cursor.next();
    track.readPos = cursor.pos;
    return b;
}
DWORD readBigEndian(TrackRecord& track, int count);
inline WORD readBE16(TrackRecord& track) {
    return static_cast<WORD>(readBigEndian(track, 2));
}
inline DWORD readBE32(TrackRecord& track) {
    return readBigEndian(track, 4);
}
