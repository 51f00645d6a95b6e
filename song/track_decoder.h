// The track decoder's working core: one event decoded through a ByteCursor,
// the track's running state kept in a ChannelState and its TrackRecord.
// Inline, so that the event list builder keeps the read position and the
// channel state in registers across a track's events.
#pragma once

#include "shared/records.h"
#include "shared/short_message.h"
#include "song/byte_reader.h"
#include "song/warning.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// decodedKind values besides the meta event types.
constexpr BYTE kKindChannel = 0xFF;
constexpr BYTE kKindSystem = 0x7F;
constexpr BYTE kKindTempo = 0x51;

namespace trackdecoder {

constexpr BYTE kBaseProgram = 0xBF;
constexpr BYTE kBaseChannelPressure = 0xCF;
constexpr BYTE kBaseControl = 0xAF;
constexpr DWORD kTextMax = kTrackTextSize - 1;

// A change count stops at its largest value: wrapping would turn it negative,
// which means an active override.
inline void countChange(std::int16_t& count) {
    if (count < INT16_MAX) ++count;
}

inline DWORD saturatedSum(DWORD a, DWORD b) {
    return static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t{a} + b, UINT32_MAX));
}

inline DWORD varLen(ByteCursor& in) {
    DWORD value = 0;
    BYTE b = 0;
    do {
        b = in.next();
        value = (value << 7) | (b & 0x7F);
    } while (b & 0x80);
    return value;
}

// Drops up to `length` data bytes, stopping once the position has gone
// beyond chunkEnd, so a huge length costs nothing.
inline void skipData(const TrackRecord& track, ByteCursor& in, DWORD length) {
    if (in.pos > track.chunkEnd) return;
    std::uint64_t room = std::uint64_t{track.chunkEnd} + 1 - in.pos;
    in.skip(static_cast<DWORD>(std::min<std::uint64_t>(length, room)));
}

// The data of a meta event whose layout fixes its length, as one big-endian
// number into `value`; an event of another length is skipped whole.
inline bool readExpected(const TrackRecord& track, ByteCursor& in, DWORD length, int expected,
                         DWORD& value) {
    if (length != static_cast<DWORD>(expected)) {
        skipData(track, in, length);
        return false;
    }
    value = in.bigEndian(expected);
    return true;
}

// At most 49 characters of the data, straight from the buffer, stopping at
// a zero byte and at the end of the buffer; then past all `length` bytes.
inline void copyText(TrackRecord& track, ByteCursor& in, DWORD length) {
    std::memset(track.text, 0, sizeof track.text);
    DWORD available = in.pos < in.length ? in.length - in.pos : 0;
    DWORD count = std::min({length, kTextMax, available});
    const BYTE* data = in.data + (available ? in.pos : 0);
    for (DWORD i = 0; i < count && data[i] != 0; ++i)
        track.text[i] = static_cast<char>(data[i]);
    in.pos = saturatedSum(in.pos, length);
}

inline BYTE meta(TrackRecord& track, ByteCursor& in) {
    BYTE type = in.next();
    DWORD length = varLen(in);
    DWORD value = 0;
    if (type > 0x7F) {
        showWarning("Invalid Meta Event Type", "ERROR");
        in.pos = saturatedSum(track.chunkEnd, 2); // abandons the rest of the track
        return kKindSystem;
    }
    switch (type) {
    case 0x00:
        readExpected(track, in, length, 2, value);
        break; // sequence number
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
        copyText(track, in, length);
        break;
    case 0x20:
        readExpected(track, in, length, 1, value);
        break; // channel prefix
    case 0x2F:
        track.endOfTrackSeen = 1;
        break; // reads no data byte
    case kKindTempo:
        if (readExpected(track, in, length, 3, value)) track.tempo = value;
        break;
    case 0x58:
        readExpected(track, in, length, 4, value);
        break; // time signature
    case 0x59:
        readExpected(track, in, length, 2, value);
        break; // key signature
    default:
        skipData(track, in, length);
        break;
    }
    return type;
}

inline BYTE system(const TrackRecord& track, ByteCursor& in, BYTE status) {
    switch (status) {
    case 0xF0: // system exclusive: everything up to and including 0xF7
        while (in.pos <= track.chunkEnd) {
            if (in.next() == 0xF7) break;
        }
        break;
    case 0xF1:
    case 0xF3:
        in.next();
        break;
    case 0xF2:
        in.bigEndian(2);
        break;
    default:
        break;
    }
    return kKindSystem;
}

// The part of a track's state that every channel message changes. The
// event list builder keeps it in registers across a track's events and
// stores it into the TrackRecord when it leaves the track.
struct ChannelState {
    BYTE runningStatus;
    BYTE channel;
    BYTE data1;
    BYTE data2;
};

inline ChannelState channelStateOf(const TrackRecord& track) {
    return {track.runningStatus, track.channel, track.data1, track.data2};
}

inline void storeChannelState(TrackRecord& track, const ChannelState& state) {
    track.runningStatus = state.runningStatus;
    track.channel = state.channel;
    track.data1 = state.data1;
    track.data2 = state.data2;
}

// Reads without bounds checks, for a message known to lie inside the buffer.
struct UncheckedCursor {
    const BYTE* data;
    DWORD pos;
    BYTE next() { return data[pos++]; }
};

// The longest channel message: status byte and two data bytes.
constexpr DWORD kChannelMessageMax = 3;

// `b` is the status byte (base not 0) or, in running status (base 0), the
// first data byte. A message in running status is of the type of the last
// status byte and counts in the track's values like one that has its own.
template <class Cursor>
inline void channelData(TrackRecord& track, ChannelState& state, Cursor& in, int count, BYTE b,
                        BYTE base) {
    BYTE d1 = 0;
    BYTE d2 = 0;
    if (base != 0) {
        auto channel = static_cast<BYTE>(b - base);
        if (channel != state.channel) {
            state.channel = channel;
            countChange(track.channelChanges);
        }
        if (count > 0) d1 = in.next();
        if (count > 1) d2 = in.next();
        state.runningStatus = base;
    } else {
        d1 = b; // the byte already read is the first data byte
        if (state.runningStatus != kBaseProgram && state.runningStatus != kBaseChannelPressure)
            d2 = in.next();
    }
    const BYTE type = state.runningStatus;
    if (type == kBaseProgram && d1 != track.patch) {
        track.patch = d1;
        countChange(track.patchChanges);
    }
    if (type == kBaseControl && d1 == kControllerPan) {
        track.pan = d2;
        countChange(track.panChanges);
    }
    if (type == kBaseControl && d1 == kControllerVolume) {
        track.volume = d2;
        countChange(track.volumeChanges);
    }
    state.data1 = d1;
    state.data2 = d2;
}

template <class Cursor>
inline void channel(TrackRecord& track, ChannelState& state, Cursor& in, BYTE b) {
    if (b < 0x80) {
        channelData(track, state, in, 1, b, 0);
        return;
    }
    BYTE type = b & 0xF0;
    int count = (type == 0xC0 || type == 0xD0) ? 1 : 2;
    channelData(track, state, in, count, b, static_cast<BYTE>(type - 1));
}

// Decodes one event byte by byte through the checked cursor; returns its
// kind (decodedKind). Out of line (track_decoder.cpp): meta events, system
// messages and the end of the buffer are rare.
BYTE checkedEvent(TrackRecord& track, ChannelState& state, ByteCursor& in);

// Decodes one event; returns its kind. A channel message that lies wholly
// inside the buffer is read with one bounds check instead of one per byte.
inline BYTE event(TrackRecord& track, ChannelState& state, ByteCursor& in) {
    if (in.pos < in.length && in.length - in.pos >= kChannelMessageMax) {
        BYTE b = in.data[in.pos];
        if (b < 0xF0) [[likely]] {
            UncheckedCursor inside{in.data, in.pos + 1};
            channel(track, state, inside, b);
            in.pos = inside.pos;
            return kKindChannel;
        }
    }
    // Through copies, so that the caller's cursor and state can stay in
    // registers.
    ByteCursor checked = in;
    ChannelState checkedState = state;
    BYTE kind = checkedEvent(track, checkedState, checked);
    in = checked;
    state = checkedState;
    return kind;
}

} // namespace trackdecoder
