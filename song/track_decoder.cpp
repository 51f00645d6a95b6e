/*
 * Sorts an event by its first byte; 0xFF must be tested before the 0xF0 range that contains it.
 */
#include "song/track_decoder.h"

BYTE trackdecoder::checkedEvent(TrackRecord& track, ChannelState& state, ByteCursor& in) {
    BYTE b = in.next();
    if (b == 0xFF) return meta(track, in);
    if (b >= 0xF0) return system(track, in, b);
    channel(track, state, in, b);
    return kKindChannel;
}
