// Decoding one track event at a time through a TrackRecord's readPos. The
// decoder keeps the track's running state in its TrackRecord and tells the
// event list builder, through decodedKind of the track's song, what it
// found (see trackdecoder.h for the kinds).
#pragma once

#include "song/track_decoder.h"

// One variable-length quantity, kept in 32 bits.
DWORD readVarLen(TrackRecord& track);

// Decodes the event at readPos (its delta time already read), leaves readPos
// after it and its kind in decodedKind.
void decodeEvent(TrackRecord& track);

void decodeMeta(TrackRecord& track);
void decodeSystem(TrackRecord& track, BYTE status);
void decodeChannel(TrackRecord& track, BYTE b);
// `b` is the status byte (base not 0) or, in running status (base 0), the
// first data byte.
void readChannelData(TrackRecord& track, int count, BYTE b, BYTE base);

// Sets the track's text to at most 49 characters of the event's data and
// moves readPos past all `length` bytes.
void copyText(TrackRecord& track, DWORD length);
