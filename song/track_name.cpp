#include "song/track_name.h"

#include "song/byte_reader.h"
#include "song/track_decoder.h"

#include <algorithm>

namespace {

constexpr BYTE kMetaStatus = 0xFF;
constexpr BYTE kTrackName = 0x03;

// The byte `offset` bytes after the cursor, or 0 beyond the buffer.
BYTE peek(const ByteCursor& in, DWORD offset) {
    return in.pos < in.length && in.length - in.pos > offset ? in.data[in.pos + offset] : 0;
}

// The shown text of the meta event at `in` (its status byte), cut at the
// chunk's end and at a zero byte; blanks at either end removed.
std::string nameAt(ByteCursor in, DWORD chunkEnd) {
    in.skip(2);
    const DWORD length = trackdecoder::varLen(in);
    const DWORD end = std::min(chunkEnd, in.length);
    const DWORD room = in.pos < end ? end - in.pos : 0;
    std::string text;
    for (DWORD i = 0; i < std::min(length, room) && in.data[in.pos + i]; ++i) {
        const BYTE c = in.data[in.pos + i];
        text += c >= 0x20 && c != 0x7F ? static_cast<char>(c) : ' ';
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The first track name of `source`'s chunk, walked from its start on a
// scratch record, so that the loaded track keeps its state.
std::string nameInTrack(const TrackRecord& source) {
    TrackRecord track{};
    track.chunkStart = source.chunkStart;
    track.chunkEnd = source.chunkEnd;
    track.chunkLength = source.chunkLength;
    ByteCursor in = cursorAt(source.chunkStart);
    trackdecoder::ChannelState state = trackdecoder::channelStateOf(track);
    while (in.pos < track.chunkEnd) {
        // A delta time that ends the chunk ends the track.
        if (trackdecoder::varLen(in) != 0 && in.pos >= track.chunkEnd) break;
        if (peek(in, 0) == kMetaStatus) {
            const BYTE type = peek(in, 1);
            // The builder abandoned the track at an invalid type; it was
            // reported then.
            if (type > 0x7F) break;
            if (type == kTrackName) {
                std::string name = nameAt(in, track.chunkEnd);
                if (!name.empty()) return name;
            }
        }
        trackdecoder::event(track, state, in);
    }
    return {};
}

} // namespace

std::string firstTrackName(const SongHeader& song) {
    if (!song.fileBuffer || !song.trackTable || readerBounds.data != song.fileBuffer) return {};
    for (int k = 0; k < song.trackCount; ++k) {
        std::string name = nameInTrack(song.trackTable[k]);
        if (!name.empty()) return name;
    }
    return {};
}
