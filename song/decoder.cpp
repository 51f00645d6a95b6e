/*
 * Runs the decoder core for callers that hold only a TrackRecord: onReadPos copies the read
 * position and channel state out of the record, runs one step on them and stores both back. The
 * functions that decode an event also leave its kind in the song's decodedKind, which the next
 * event of any track overwrites.
 */
#include "song/decoder.h"

namespace {

// Runs one step of the decoder core on the track's readPos and channel state.
template <class Step> auto onReadPos(TrackRecord& track, Step step) {
    // Both are working copies: the cursor's moves reach readPos only once the step has returned.
    ByteCursor cursor = cursorAt(track.readPos);
    trackdecoder::ChannelState state = trackdecoder::channelStateOf(track);
    auto result = step(cursor, state);
    trackdecoder::storeChannelState(track, state);
    track.readPos = cursor.pos;
    return result;
}

} // namespace

DWORD readVarLen(TrackRecord& track) {
    return onReadPos(track, [](ByteCursor& in, auto&) { return trackdecoder::varLen(in); });
}

void decodeEvent(TrackRecord& track) {
    track.song->decodedKind = onReadPos(
        track, [&](ByteCursor& in, auto& state) { return trackdecoder::event(track, state, in); });
}

void decodeMeta(TrackRecord& track) {
    track.song->decodedKind =
        onReadPos(track, [&](ByteCursor& in, auto&) { return trackdecoder::meta(track, in); });
}

void decodeSystem(TrackRecord& track, BYTE status) {
    track.song->decodedKind = onReadPos(
        track, [&](ByteCursor& in, auto&) { return trackdecoder::system(track, in, status); });
}

void decodeChannel(TrackRecord& track, BYTE b) {
    track.song->decodedKind = onReadPos(track, [&](ByteCursor& in, auto& state) {
        trackdecoder::channel(track, state, in, b);
        return kKindChannel;
    });
}

void readChannelData(TrackRecord& track, int count, BYTE b, BYTE base) {
    onReadPos(track, [&](ByteCursor& in, auto& state) {
        trackdecoder::channelData(track, state, in, count, b, base);
        // The 0 is discarded; onReadPos keeps the step's result in a variable, so a step cannot
        // return void.
        return 0;
    });
}

void copyText(TrackRecord& track, DWORD length) {
    onReadPos(track, [&](ByteCursor& in, auto&) {
        trackdecoder::copyText(track, in, length);
        return 0;
    });
}
