#include "song/decoder.h"

namespace {

// Runs one step of the decoder core on the track's readPos.
template <class Step> auto onReadPos(TrackRecord& track, Step step) {
    ByteCursor cursor = cursorAt(track.readPos);
    auto result = step(cursor);
    track.readPos = cursor.pos;
    return result;
}

} // namespace

DWORD readVarLen(TrackRecord& track) {
    return onReadPos(track, [](ByteCursor& in) { return trackdecoder::varLen(in); });
}

void decodeEvent(TrackRecord& track) {
    track.song->decodedKind =
        onReadPos(track, [&](ByteCursor& in) { return trackdecoder::event(track, in); });
}

void decodeMeta(TrackRecord& track) {
    track.song->decodedKind =
        onReadPos(track, [&](ByteCursor& in) { return trackdecoder::meta(track, in); });
}

void decodeSystem(TrackRecord& track, BYTE status) {
    track.song->decodedKind =
        onReadPos(track, [&](ByteCursor& in) { return trackdecoder::system(track, in, status); });
}

void decodeChannel(TrackRecord& track, BYTE b) {
    track.song->decodedKind = onReadPos(track, [&](ByteCursor& in) {
        trackdecoder::channel(track, in, b);
        return KIND_CHANNEL;
    });
}

void readChannelData(TrackRecord& track, int count, BYTE b, BYTE base) {
    onReadPos(track, [&](ByteCursor& in) {
        trackdecoder::channelData(track, in, count, b, base);
        return 0;
    });
}

void copyText(TrackRecord& track, DWORD length) {
    onReadPos(track, [&](ByteCursor& in) {
        trackdecoder::copyText(track, in, length);
        return 0;
    });
}
