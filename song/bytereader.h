// The byte reader: every read of the file buffer after the file read goes
// through a TrackRecord's readPos and is checked against the buffer's length
// as recorded when the buffer was made.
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

// A read at or beyond the recorded length: reports "Invalid End of File" the
// first time in a load, advances readPos and gives 0.
BYTE readBeyondEnd(TrackRecord& track);

inline BYTE readByte(TrackRecord& track) {
    DWORD pos = track.readPos;
    if (pos < readerBounds.length) {
        track.readPos = pos + 1;
        return readerBounds.data[pos];
    }
    return readBeyondEnd(track);
}

// The next `count` bytes (at most 4) as one big-endian number.
DWORD readBigEndian(TrackRecord& track, int count);
inline WORD readBE16(TrackRecord& track) {
    return static_cast<WORD>(readBigEndian(track, 2));
}
inline DWORD readBE32(TrackRecord& track) {
    return readBigEndian(track, 4);
}

// Passes over `count` bytes exactly as `count` calls of readByte would,
// including the end-of-file report, in constant time.
void skipBytes(TrackRecord& track, DWORD count);
