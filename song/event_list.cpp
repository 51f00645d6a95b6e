#include "song/event_list.h"

#include "engine/seqtick.h"
#include "song/byte_reader.h"
#include "song/load_handoff.h"
#include "song/song_blocks.h"
#include "song/track_calendar.h"
#include "song/track_decoder.h"
#include "song/warning.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

WORD songInitialTempo = 0;

namespace {

constexpr DWORD kGrowth = 10000;
constexpr WORD kDefaultBpm = 120;
constexpr DWORD kDefaultUsPerQuarter = 500000;

// An event list entry is written as one 64-bit value. The fields sit at
// these bit positions so that the value's bytes in memory are the entry's
// fields in their order (time in the machine's own byte order), on a
// little-endian and on a big-endian machine alike.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "an event list entry is built for little- or big-endian machines");
static_assert(offsetof(SeqEvent, time) == 0 && offsetof(SeqEvent, status) == 4 &&
                  offsetof(SeqEvent, data1) == 5 && offsetof(SeqEvent, data2) == 6 &&
                  offsetof(SeqEvent, track) == 7,
              "an event list entry is time, status, data1, data2, track");
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr int kTimeShift = kLittleEndian ? 0 : 32;
constexpr int kStatusShift = kLittleEndian ? 32 : 24;
constexpr int kData1Shift = kLittleEndian ? 40 : 16;
constexpr int kData2Shift = kLittleEndian ? 48 : 8;
constexpr int kTrackShift = kLittleEndian ? 56 : 0;

constexpr std::uint64_t packedTimeAndTrack(DWORD time, WORD track) {
    return std::uint64_t{time} << kTimeShift | std::uint64_t{static_cast<BYTE>(track)}
                                                   << kTrackShift;
}
constexpr std::uint64_t packedMessage(BYTE status, BYTE data1, BYTE data2) {
    return std::uint64_t{status} << kStatusShift | std::uint64_t{data1} << kData1Shift |
           std::uint64_t{data2} << kData2Shift;
}
constexpr SeqEvent unpacked(std::uint64_t value) {
    return std::bit_cast<SeqEvent>(value);
}
// The packing checked on the machine it is compiled for.
constexpr bool packingHolds() {
    SeqEvent e = unpacked(packedTimeAndTrack(0x01020304, 0xF9) | packedMessage(0x95, 0x16, 0x27));
    return e.time == 0x01020304 && e.status == 0x95 && e.data1 == 0x16 && e.data2 == 0x27 &&
           e.track == 0xF9;
}
static_assert(packingHolds(), "an event list entry packs into its fields");

// The merge's working copy of a track's reading state: what every event
// changes, in one small record per track instead of spread over the
// TrackRecord. Taken from the track table before the merge and stored back
// after it.
struct Lane {
    DWORD pos;       // readPos
    DWORD end;       // chunkEnd
    DWORD stepLimit; // below it, a one-byte delta time and a channel message
                     // lie inside the chunk and the buffer
    DWORD delta;     // pendingDelta
    DWORD time;      // trackTime
    DWORD eventCount;
    trackdecoder::ChannelState state;

    bool finished() const { return pos >= end; }
};

// The state of one build: the list being filled and the tempo seen so far.
class Builder {
  public:
    Builder(SongHeader& song, SeqEvent* list, DWORD capacity)
        : song_(song), list_(list), capacity_(capacity) {}

    // Decodes all tracks. False when the list could not grow (the message
    // has been shown and the list freed).
    bool mergeTracks();
    DWORD stored() const { return stored_; }
    WORD firstTempo() const { return firstTempo_; }

  private:
    bool merge(TrackCalendar& calendar);
    bool takeEvents(WORD k, DWORD time, std::uint64_t limit);
    bool grow();
    bool tempoEntry(const TrackRecord& track, DWORD time, SeqEvent& entry);

    SongHeader& song_;
    SeqEvent* list_;
    DWORD capacity_;
    DWORD stored_ = 0;
    WORD firstTempo_ = 0;
    WORD lastTempo_ = 0;
    std::vector<Lane> lanes_;
    DWORD eventLimit_ = 0; // below it, a channel message lies inside the buffer
    BYTE kind_ = 0;        // decodedKind of the last event decoded
};

bool Builder::mergeTracks() {
    TrackRecord* table = song_.trackTable;
    WORD count = table ? song_.trackCount : 0;
    const DWORD length = readerBounds.length;
    using trackdecoder::kChannelMessageMax;
    eventLimit_ = length >= kChannelMessageMax ? length - kChannelMessageMax + 1 : 0;
    const DWORD stepRoom = length > kChannelMessageMax ? length - kChannelMessageMax : 0;
    kind_ = song_.decodedKind;
    lanes_.resize(count);
    for (WORD k = 0; k < count; ++k) {
        const TrackRecord& track = table[k];
        lanes_[k] = Lane{track.readPos,
                         track.chunkEnd,
                         std::min(track.chunkEnd, stepRoom),
                         track.pendingDelta,
                         track.trackTime,
                         track.eventCount,
                         trackdecoder::channelStateOf(track)};
    }
    TrackCalendar calendar(count);
    bool merged = merge(calendar);
    for (WORD k = 0; k < count; ++k) {
        TrackRecord& track = table[k];
        const Lane& lane = lanes_[k];
        track.readPos = lane.pos;
        track.pendingDelta = lane.delta;
        track.trackTime = lane.time;
        track.eventCount = lane.eventCount;
        trackdecoder::storeChannelState(track, lane.state);
    }
    song_.decodedKind = kind_;
    return merged;
}

bool Builder::merge(TrackCalendar& calendar) {
    // A track's time after its events at `time` lies after it, unless it
    // wrapped around below it: such a track waits until the pass is over,
    // as it would not have been part of the pass.
    std::vector<WORD> wrapped;
    auto take = [&](WORD k, DWORD time, std::uint64_t limit) {
        if (!takeEvents(k, time, limit)) return false;
        const Lane& lane = lanes_[k];
        if (lane.finished()) return true;
        if (lane.time < time)
            wrapped.push_back(k);
        else
            calendar.add(k, lane.time);
        return true;
    };
    // The pass at tick 0 reads every track's first delta time.
    for (WORD k = 0; k < lanes_.size(); ++k) {
        if (!take(k, 0, 1)) return false;
    }
    // Each further pass takes, in track order, the tracks whose next event
    // lies at the earliest time of all unfinished tracks.
    while (calendar.advance()) {
        DWORD time = calendar.now();
        if (!calendar.takeDue([&](WORD k, std::uint64_t limit) { return take(k, time, limit); }))
            return false;
        for (WORD k : wrapped)
            calendar.add(k, lanes_[k].time);
        wrapped.clear();
    }
    return true;
}

// Takes the events of track k at `time`; and, as long as its next event
// lies before `limit` (no other track has an event before then), those at
// its following times too.
bool Builder::takeEvents(WORD k, DWORD time, std::uint64_t limit) {
    Lane& lane = lanes_[k];
    TrackRecord& track = song_.trackTable[k];
    // The reading and writing state in locals, so that it stays in registers
    // while the event bytes are written.
    ByteCursor in = cursorAt(lane.pos);
    trackdecoder::ChannelState state = lane.state;
    const DWORD end = lane.end;
    const DWORD stepLimit = lane.stepLimit;
    const DWORD eventLimit = eventLimit_;
    DWORD delta = lane.delta;
    DWORD trackTime = lane.time;
    SeqEvent* list = list_;
    DWORD capacity = capacity_;
    DWORD stored = stored_;
    const DWORD storedBefore = stored;
    std::uint64_t timeAndTrack = packedTimeAndTrack(time, k);
    // After a delta time `step` above 0: goes on to the track's next time,
    // unless that lies at `limit` or beyond (or wraps around), or the delta
    // time ended the chunk (the track is then finished at its next pass).
    auto moveOn = [&](DWORD step) {
        std::uint64_t next = std::uint64_t{trackTime} + step;
        trackTime = static_cast<DWORD>(next);
        if (next >= limit || in.pos >= end) return false;
        time = trackTime;
        timeAndTrack = packedTimeAndTrack(time, k);
        return true;
    };
    BYTE kind = kind_;
    bool grown = true;
    auto statusOf = [&] { return static_cast<BYTE>(state.runningStatus + state.channel); };
    // Appends the channel message just decoded, of status `status`. Written
    // in any case, kept only with a status: data bytes before the track's
    // first status byte (status 0) are not stored.
    auto append = [&](BYTE status) {
        list[stored] = unpacked(timeAndTrack | packedMessage(status, state.data1, state.data2));
        stored += status != 0;
    };
    while (in.pos < end) {
        if (delta == 0) {
            delta = trackdecoder::varLen(in);
            if (delta != 0 && !moveOn(delta)) break;
        } else if (trackTime != time) {
            break;
        }
        // The common case first, in a loop without calls: channel messages
        // inside the buffer, each followed by a one-byte delta time. It stops
        // at a due event that it leaves to the general steps below, or after
        // an event, with its delta time read or (delta 0) still to be read.
        bool atEvent = true;
        if (in.pos < eventLimit && stored < capacity) {
            // A round stores at most one entry and reads at least two bytes, a
            // message and a delta time: it goes on to a next round only below
            // fastLimit, which leaves room for that round's entry.
            const auto fastLimit = static_cast<DWORD>(std::min<std::uint64_t>(
                stepLimit, in.pos + 2 * std::uint64_t{capacity - stored} - 1));
            BYTE status = statusOf();
            for (;;) {
                BYTE b = in.data[in.pos];
                if (b >= 0xF0) break;
                trackdecoder::UncheckedCursor inside{in.data, in.pos + 1};
                trackdecoder::channel(track, state, inside, b);
                in.pos = inside.pos;
                if (b & 0x80) status = statusOf(); // only a status byte changes it
                kind = kKindChannel;
                append(status);
                atEvent = false;
                delta = 0;
                if (in.pos >= fastLimit) break;
                BYTE next = in.data[in.pos];
                if (next & 0x80) break;
                ++in.pos;
                if (next != 0 && !moveOn(next)) {
                    delta = next;
                    break;
                }
                atEvent = true;
            }
        }
        if (!atEvent) continue;

        kind = trackdecoder::event(track, state, in);
        if (stored == capacity) {
            stored_ = stored;
            if (!(grown = grow())) break;
            list = list_;
            capacity = capacity_;
        }
        delta = 0;
        if (kind == kKindChannel)
            append(statusOf());
        else if (kind == kKindTempo && k == 0 && tempoEntry(track, time, list[stored]))
            ++stored;
    }
    lane.state = state;
    lane.pos = in.pos;
    lane.delta = delta;
    lane.time = trackTime;
    lane.eventCount += stored - storedBefore; // every entry stored here is this track's
    stored_ = stored;
    kind_ = kind;
    return grown;
}

bool Builder::grow() {
    auto* list = static_cast<SeqEvent*>(
        resizeBlock(eventListBlock, (std::size_t{capacity_} + kGrowth) * sizeof(SeqEvent)));
    if (!list) {
        releaseBlock(eventListBlock);
        showWarning("No Event-Buffer (1)", "ERROR");
        return false;
    }
    list_ = list;
    capacity_ += kGrowth;
    return true;
}

// The entry of a tempo event of the first track, unless its tempo in beats
// per minute equals the one stored last.
bool Builder::tempoEntry(const TrackRecord& track, DWORD time, SeqEvent& entry) {
    WORD bpm = UsPerQuarterToBpm(track.tempo);
    if (firstTempo_ == 0) firstTempo_ = bpm;
    if (bpm == lastTempo_) return false;
    entry = SeqEvent{time, 0xFF, static_cast<BYTE>(bpm & 0xFF), static_cast<BYTE>(bpm >> 8), 0};
    // The sign means a user's tempo override: the count stops short of it.
    if (song_.tempoEventCount < INT16_MAX) ++song_.tempoEventCount;
    lastTempo_ = bpm;
    return true;
}

// Shrinks the list to the entries stored; null when there are none or the
// block cannot be shrunk (the block is then freed).
SeqEvent* trimList(DWORD stored) {
    void* list =
        stored ? resizeBlock(eventListBlock, std::size_t{stored} * sizeof(SeqEvent)) : nullptr;
    if (!list) releaseBlock(eventListBlock);
    return static_cast<SeqEvent*>(list);
}

} // namespace

WORD UsPerQuarterToBpm(DWORD usPerQuarter) {
    if (usPerQuarter == 0) usPerQuarter = kDefaultUsPerQuarter;
    return static_cast<WORD>(60000000u / usPerQuarter);
}

void buildEventList(HWND hwnd, SongHeader* song) {
    if (!song) return;
    song->tempoEventCount = 0;
    song->eventList = nullptr;

    DWORD capacity = song->fileLength / 3;
    auto* list = static_cast<SeqEvent*>(
        replaceBlock(eventListBlock, std::size_t{capacity} * sizeof(SeqEvent)));
    if (!list) {
        showWarning("No Event-Buffer ", "ERROR");
        return;
    }

    Builder builder(*song, list, capacity);
    if (!builder.mergeTracks()) return;

    DWORD stored = builder.stored();
    list = trimList(stored);
    if (!list) {
        showWarning("No Events", "Note");
        return;
    }

    song->hwndMain = hwnd;
    song->eventList = list;
    song->lastEventIndex = stored - 1;

    const LoadHandoff& handoff = loadHandoff();
    if (handoff.resetPlayState) handoff.resetPlayState(song);

    songInitialTempo = builder.firstTempo() ? builder.firstTempo() : kDefaultBpm;
    if (handoff.showTempo) handoff.showTempo(songInitialTempo);
    setTmp(song, static_cast<std::int16_t>(songInitialTempo), 0);

    song->songLength = list[stored - 1].time;
    TrackRecord* table = song->trackTable;
    table[0].trackTime = song->songLength;
    for (WORD k = 1; k < song->trackCount; ++k) {
        if (table[k].trackTime > song->songLength) table[k].trackTime = song->songLength;
    }
}
