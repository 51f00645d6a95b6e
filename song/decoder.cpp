#include "song/decoder.h"

#include "song/bytereader.h"
#include "song/warning.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

constexpr BYTE BASE_PROGRAM = 0xBF;
constexpr BYTE BASE_CHANNEL_PRESSURE = 0xCF;
constexpr BYTE BASE_CONTROL = 0xAF;
constexpr BYTE CONTROLLER_VOLUME = 7;
constexpr BYTE CONTROLLER_PAN = 10;
constexpr DWORD TEXT_MAX = TRACK_TEXT_SIZE - 1;

// A change count stops at its largest value: wrapping would turn it negative,
// which means an active override.
void countChange(std::int16_t& count) {
    if (count < INT16_MAX) ++count;
}

DWORD saturatedSum(DWORD a, DWORD b) {
    return static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t{a} + b, UINT32_MAX));
}

// Drops up to `length` data bytes, stopping once readPos has gone beyond
// chunkEnd, so a huge length costs nothing.
void skipData(TrackRecord& track, DWORD length) {
    if (track.readPos > track.chunkEnd) return;
    std::uint64_t room = std::uint64_t{track.chunkEnd} + 1 - track.readPos;
    skipBytes(track, static_cast<DWORD>(std::min<std::uint64_t>(length, room)));
}

// The data of a meta event whose layout fixes its length, as one big-endian
// number; an event of another length is skipped whole and gives nothing.
std::optional<DWORD> readExpected(TrackRecord& track, DWORD length, int expected) {
    if (length != static_cast<DWORD>(expected)) {
        skipData(track, length);
        return std::nullopt;
    }
    return readBigEndian(track, expected);
}

} // namespace

DWORD readVarLen(TrackRecord& track) {
    DWORD value = 0;
    BYTE b = 0;
    do {
        b = readByte(track);
        value = (value << 7) | (b & 0x7F);
    } while (b & 0x80);
    return value;
}

void decodeEvent(TrackRecord& track) {
    BYTE b = readByte(track);
    track.song->decodedKind = KIND_CHANNEL;
    if (b == 0xFF)
        decodeMeta(track);
    else if (b < 0xF0)
        decodeChannel(track, b);
    else
        decodeSystem(track, b);
}

void decodeMeta(TrackRecord& track) {
    BYTE type = readByte(track);
    DWORD length = readVarLen(track);
    if (type > 0x7F) {
        showWarning("Invalid Meta Event Type", "ERROR");
        track.readPos = saturatedSum(track.chunkEnd, 2); // abandons the rest of the track
        track.song->decodedKind = KIND_SYSTEM;
        return;
    }
    track.song->decodedKind = type;
    switch (type) {
    case 0x00:
        readExpected(track, length, 2);
        break; // sequence number
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
        copyText(track, length);
        break;
    case 0x20:
        readExpected(track, length, 1);
        break; // channel prefix
    case 0x2F:
        track.endOfTrackSeen = 1;
        break; // reads no data byte
    case KIND_TEMPO:
        if (auto tempo = readExpected(track, length, 3)) track.tempo = *tempo;
        break;
    case 0x58:
        readExpected(track, length, 4);
        break; // time signature
    case 0x59:
        readExpected(track, length, 2);
        break; // key signature
    default:
        skipData(track, length);
        break;
    }
}

void decodeSystem(TrackRecord& track, BYTE status) {
    track.song->decodedKind = KIND_SYSTEM;
    switch (status) {
    case 0xF0: // system exclusive: everything up to and including 0xF7
        while (track.readPos <= track.chunkEnd) {
            if (readByte(track) == 0xF7) break;
        }
        break;
    case 0xF1:
    case 0xF3:
        readByte(track);
        break;
    case 0xF2:
        readBigEndian(track, 2);
        break;
    default:
        break;
    }
}

void decodeChannel(TrackRecord& track, BYTE b) {
    if (b < 0x80) {
        readChannelData(track, 1, b, 0);
        return;
    }
    BYTE type = b & 0xF0;
    int count = (type == 0xC0 || type == 0xD0) ? 1 : 2;
    readChannelData(track, count, b, static_cast<BYTE>(type - 1));
}

void readChannelData(TrackRecord& track, int count, BYTE b, BYTE base) {
    BYTE d1 = 0;
    BYTE d2 = 0;
    if (base != 0) {
        auto channel = static_cast<BYTE>(b - base);
        if (channel != track.channel) {
            track.channel = channel;
            countChange(track.channelChanges);
        }
    } else if (track.runningStatus == BASE_PROGRAM ||
               track.runningStatus == BASE_CHANNEL_PRESSURE) {
        count = 0; // b itself is the only data byte
    }
    if (count > 0) d1 = readByte(track);
    if (count > 1) d2 = readByte(track);
    if (base != 0) {
        if (base == BASE_PROGRAM && d1 != track.patch) {
            track.patch = d1;
            countChange(track.patchChanges);
        }
        if (base == BASE_CONTROL && d1 == CONTROLLER_PAN) {
            track.pan = d2;
            countChange(track.panChanges);
        }
        if (base == BASE_CONTROL && d1 == CONTROLLER_VOLUME) {
            track.volume = d2;
            countChange(track.volumeChanges);
        }
        track.runningStatus = base;
    } else {
        d2 = d1;
        d1 = b;
    }
    track.data1 = d1;
    track.data2 = d2;
}

void copyText(TrackRecord& track, DWORD length) {
    std::memset(track.text, 0, sizeof track.text);
    DWORD pos = track.readPos;
    DWORD available = pos < readerBounds.length ? readerBounds.length - pos : 0;
    DWORD count = std::min({length, TEXT_MAX, available});
    const BYTE* data = readerBounds.data + (available ? pos : 0);
    for (DWORD i = 0; i < count && data[i] != 0; ++i)
        track.text[i] = static_cast<char>(data[i]);
    track.readPos = saturatedSum(pos, length);
}
