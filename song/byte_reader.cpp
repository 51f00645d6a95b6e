/*
 * Holds the bounds that cursorAt copies into each cursor, so they must be set before a cursor is
 * made, and handles the steps that leave the buffer.
 */
#include "song/byte_reader.h"

#include "song/warning.h"

#include <algorithm>
#include <cstdint>

ReaderBounds readerBounds;

void setReaderBounds(const BYTE* data, DWORD length) {
    readerBounds.data = data;
    readerBounds.length = data ? length : 0;
    readerBounds.endReported = false;
}

DWORD passEnd(DWORD pos, DWORD count) {
    // Added in 64 bits: 0xFFFFFFFE plus 4 stops at 0xFFFFFFFF instead of wrapping to 2.
    auto end = static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t{pos} + count, UINT32_MAX));
    if (end > readerBounds.length && count > 0 && !readerBounds.endReported) {
        readerBounds.endReported = true;
        showWarning("Invalid End of File", "ERROR");
    }
    return end;
}

DWORD readBigEndian(TrackRecord& track, int count) {
    ByteCursor cursor = cursorAt(track.readPos);
    DWORD value = cursor.bigEndian(count);
    track.readPos = cursor.pos;
    return value;
}
