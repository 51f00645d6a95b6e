/*
 * Handles reads and skips that leave the recorded buffer: both stop readPos at the largest offset
 * and share one flag, so a load shows the message once.
 */
#include "song/bytereader.h"

#include "song/warning.h"

#include <cstdint>

ReaderBounds readerBounds;

namespace {

// readPos stops at the largest offset instead of wrapping back into the file.
DWORD advancedPos(DWORD pos, std::uint64_t count) {
    std::uint64_t end = pos + count;
    return end > UINT32_MAX ? UINT32_MAX : static_cast<DWORD>(end);
}

void reportEnd() {
    if (readerBounds.endReported) return;
    readerBounds.endReported = true;
    showWarning("Invalid End of File", "ERROR");
}

} // namespace

void setReaderBounds(const BYTE* data, DWORD length) {
    readerBounds.data = data;
    readerBounds.length = data ? length : 0;
    readerBounds.endReported = false;
}

BYTE readBeyondEnd(TrackRecord& track) {
    reportEnd();
    track.readPos = advancedPos(track.readPos, 1);
    return 0;
}

DWORD readBigEndian(TrackRecord& track, int count) {
    DWORD value = 0;
    // Bytes beyond the end count as 0: with only 0x12 left, a count of 2 gives 0x1200.
    for (int i = 0; i < count; ++i)
        value = (value << 8) | readByte(track);
    return value;
}

void skipBytes(TrackRecord& track, DWORD count) {
    if (count == 0) return;
    DWORD end = advancedPos(track.readPos, count);
    // Ending exactly at the length is no error, since no byte beyond the buffer was passed over.
    if (end > readerBounds.length) reportEnd();
    track.readPos = end;
}
