#include "song/event_list.h"

#include "engine/seqtick.h"
#include "song/byte_reader.h"
#include "song/load_handoff.h"
#include "song/lyrics.h"
#include "song/song_blocks.h"
#include "song/track_decoder.h"
#include "song/warning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <numeric>
#include <string>
#include <utility>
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
    DWORD pass;      // the time at which the track last took events
    DWORD eventCount;
    trackdecoder::ChannelState state;

    bool finished() const { return pos >= end; }
    // The track's next time lies before the time it took its last events at:
    // its time went beyond 32 bits and wrapped around.
    bool wrapped() const { return !finished() && time < pass; }
};

// Entries written one after the other: the event list, or a window's entries
// before they are sorted into it.
struct Entries {
    SeqEvent* data = nullptr;
    DWORD capacity = 0;
    DWORD stored = 0;
};

// The messages of the build, held while the tracks are decoded and shown in
// the order in which the merge's passes meet them: within a window by the time
// of the pass, then in the order they came (track order, then file order).
class HeldMessages {
  public:
    struct Message {
        std::string text;
        std::string title;
        DWORD pass;
    };

    DWORD pass = 0; // the time of the pass that decodes now

    void hold(const char* text, const char* title) { window_.push_back({text, title, pass}); }
    void endWindow() {
        std::stable_sort(window_.begin(), window_.end(),
                         [](const Message& a, const Message& b) { return a.pass < b.pass; });
        ordered_.insert(ordered_.end(), window_.begin(), window_.end());
        window_.clear();
    }
    std::vector<Message> release() {
        endWindow();
        std::vector<Message> all;
        all.swap(ordered_);
        return all;
    }
    void drop() {
        window_.clear();
        ordered_.clear();
    }

  private:
    std::vector<Message> window_;
    std::vector<Message> ordered_;
};

HeldMessages heldMessages;

// Holds the decoder's messages while it lives; shows them when released.
class MessageHold {
  public:
    MessageHold() {
        heldMessages.drop();
        warningHold = [](const char* text, const char* title) { heldMessages.hold(text, title); };
    }
    ~MessageHold() { release(); }
    void release() {
        warningHold = nullptr;
        for (const HeldMessages::Message& m : heldMessages.release())
            showWarning(m.text.c_str(), m.title.c_str());
    }
};

// The state of one build: the list being filled and the tempo seen so far.
//
// The tracks are merged window by window: from the earliest next event of all
// tracks, each track in index order takes its events of the next `span` ticks
// in one go, and the window's entries are then sorted by time (keeping the
// order of entries at one time) into the list. That gives what passes over the
// tracks tick by tick give: entries by time, then track, then file order. A
// track due alone writes straight into the list up to the next time at which
// another track is due.
//
// A track whose time wraps around at 32 bits goes on at the smallest time of
// all: the window then ends at the pass where it wrapped. When a track before
// it in the window has already taken events after that pass, the build starts
// again with windows of one tick, which are the passes themselves.
class Builder {
  public:
    Builder(SongHeader& song, SeqEvent* list, DWORD capacity)
        : song_(song), list_{list, capacity, 0} {}

    // Decodes all tracks. False when the list could not grow (the message
    // has been shown and the list freed).
    bool mergeTracks();
    DWORD stored() const { return list_.stored; }
    WORD firstTempo() const { return firstTempo_; }

  private:
    enum class Merge { done, failed, wrappedInWindow };

    void startLanes();
    void storeLanes();
    Merge merge(DWORD largestSpan);
    bool takeWindow(DWORD start, std::uint64_t end, bool& wrappedLate);
    bool takeEvents(WORD k, DWORD time, std::uint64_t limit);
    bool grow();
    bool growList(DWORD needed);
    bool sortWindow(DWORD start, std::uint64_t ticks);
    bool tempoEntry(const TrackRecord& track, DWORD time, SeqEvent& entry);

    SongHeader& song_;
    Entries list_;
    Entries window_;
    Entries* out_ = &list_; // where takeEvents writes
    std::vector<SeqEvent> windowMemory_;
    std::vector<SeqEvent> sortMemory_;
    WORD firstTempo_ = 0;
    WORD lastTempo_ = 0;
    std::vector<Lane> lanes_;
    DWORD eventLimit_ = 0; // below it, a channel message lies inside the buffer
    BYTE kind_ = 0;        // decodedKind of the last event decoded
};

constexpr std::uint64_t kNever = std::uint64_t{1} << 32; // after every 32-bit time
// Windows aim at this many entries: a window's entries and their sorting
// memory stay in the cache.
constexpr DWORD kWindowEntries = 16384;
// A window of up to kDigits ticks is sorted in one counting pass over the
// time within it, a longer one in two; the span of the windows follows the
// number of entries they bring.
constexpr int kDigitBits = 11;
constexpr DWORD kDigits = 1u << kDigitBits;
constexpr DWORD kFirstSpan = kDigits;
// Windows beyond kDigits ticks, sorted in two passes, only when a window of
// kDigits ticks brings fewer entries than this.
constexpr DWORD kFewEntries = 512;
// Up to this many entries, a window is sorted by insertion instead.
constexpr DWORD kFewToCount = 32;
constexpr DWORD kLargestSpan = kDigits * kDigits;

// Resizes a working buffer of the merge; false when memory runs out, which
// ends the build as a list that cannot grow does.
bool resized(std::vector<SeqEvent>& memory, std::size_t size) {
    try {
        memory.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void Builder::startLanes() {
    const TrackRecord* table = song_.trackTable;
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
                         track.trackTime,
                         track.eventCount,
                         trackdecoder::channelStateOf(track)};
    }
}

void Builder::storeLanes() {
    for (WORD k = 0; k < lanes_.size(); ++k) {
        TrackRecord& track = song_.trackTable[k];
        const Lane& lane = lanes_[k];
        track.readPos = lane.pos;
        track.pendingDelta = lane.delta;
        track.trackTime = lane.time;
        track.eventCount = lane.eventCount;
        trackdecoder::storeChannelState(track, lane.state);
    }
    song_.decodedKind = kind_;
}

bool Builder::mergeTracks() {
    MessageHold hold;
    // What the decoding changes, kept for a second start.
    const TrackRecord* table = song_.trackTable;
    std::vector<TrackRecord> tracks(table, table + (table ? song_.trackCount : 0));
    const bool endReported = readerBounds.endReported;
    const BYTE kind = song_.decodedKind;

    startLanes();
    Merge merged = merge(kLargestSpan);
    if (merged == Merge::wrappedInWindow) {
        std::copy(tracks.begin(), tracks.end(), song_.trackTable);
        readerBounds.endReported = endReported;
        song_.decodedKind = kind;
        song_.tempoEventCount = 0;
        firstTempo_ = lastTempo_ = 0;
        list_.stored = 0;
        heldMessages.drop();
        lyrics::beginCollect();
        startLanes();
        merged = merge(1);
    }
    storeLanes();
    if (merged == Merge::failed) {
        releaseBlock(eventListBlock);
        hold.release();
        showWarning("No Event-Buffer (1)", "ERROR");
        return false;
    }
    return true;
}

Builder::Merge Builder::merge(DWORD largestSpan) {
    DWORD span = std::min(kFirstSpan, largestSpan);
    for (;;) {
        // The window starts at the earliest time at which an unfinished track
        // is due.
        std::uint64_t start = kNever;
        for (const Lane& lane : lanes_) {
            if (!lane.finished()) start = std::min<std::uint64_t>(start, lane.time);
        }
        if (start == kNever) return Merge::done;
        const std::uint64_t end = std::min(start + span, kNever);
        WORD due = 0;
        WORD first = 0;
        std::uint64_t othersNext = kNever;
        for (WORD k = 0; k < lanes_.size(); ++k) {
            const Lane& lane = lanes_[k];
            if (lane.finished()) continue;
            if (lane.time < end) {
                if (due++ == 0) first = k;
            } else {
                othersNext = std::min<std::uint64_t>(othersNext, lane.time);
            }
        }
        if (due == 1) {
            out_ = &list_;
            if (!takeEvents(first, lanes_[first].time, othersNext)) return Merge::failed;
            heldMessages.endWindow();
            continue;
        }
        // A window of one tick is in order as the tracks take it.
        const bool oneTick = end - start == 1;
        const DWORD storedBefore = list_.stored;
        out_ = oneTick ? &list_ : &window_;
        window_.stored = 0;
        bool wrappedLate = false;
        if (!takeWindow(static_cast<DWORD>(start), end, wrappedLate)) return Merge::failed;
        if (wrappedLate) return Merge::wrappedInWindow;
        heldMessages.endWindow();
        if (!oneTick) {
            if (!growList(window_.stored)) return Merge::failed;
            if (!sortWindow(static_cast<DWORD>(start), end - start)) return Merge::failed;
        }
        const DWORD brought = list_.stored - storedBefore;
        if (brought > 2 * kWindowEntries && span > 1)
            span /= 2;
        else if (brought < (span < kDigits ? kWindowEntries / 2 : kFewEntries) &&
                 span < largestSpan)
            span *= 2;
    }
}

// Takes every track's events from `start` to before `end`, where out_ points.
// A track that wraps around ends the window at the pass where it wrapped;
// `wrappedLate` tells that a track before it had gone beyond that pass.
bool Builder::takeWindow(DWORD start, std::uint64_t end, bool& wrappedLate) {
    DWORD furthest = start; // the latest pass of the tracks taken so far
    for (WORD k = 0; k < lanes_.size(); ++k) {
        Lane& lane = lanes_[k];
        if (lane.finished() || lane.time >= end) continue;
        if (!takeEvents(k, lane.time, end)) return false;
        if (lane.wrapped()) {
            if (furthest > lane.pass) {
                wrappedLate = true;
                return true;
            }
            end = std::uint64_t{lane.pass} + 1;
        }
        furthest = std::max(furthest, lane.pass);
    }
    return true;
}

// Sorts the window's entries by their time into the list, keeping the order
// of entries at one time: a stable counting pass over the time within the
// window, or two (its low and its high digit) in a window of many ticks; a
// few entries by insertion. False when memory for the sorting runs out.
bool Builder::sortWindow(DWORD start, std::uint64_t ticks) {
    const DWORD count = window_.stored;
    const SeqEvent* in = window_.data;
    SeqEvent* out = list_.data + list_.stored;
    if (count <= kFewToCount) { // by insertion
        for (DWORD i = 0; i < count; ++i) {
            DWORD j = i;
            for (; j > 0 && out[j - 1].time > in[i].time; --j)
                out[j] = out[j - 1];
            out[j] = in[i];
        }
        list_.stored += count;
        return true;
    }
    auto low = [start](const SeqEvent& e) { return (e.time - start) & (kDigits - 1); };
    auto high = [start](const SeqEvent& e) { return (e.time - start) >> kDigitBits; };
    // Counts of entries per digit, turned into the index of each digit's
    // first entry; only the first `used` digits occur.
    using Firsts = std::array<DWORD, kDigits>;
    auto toFirsts = [](Firsts& counts, std::uint64_t used) {
        auto last = counts.begin() + static_cast<std::ptrdiff_t>(used);
        std::exclusive_scan(counts.begin(), last, counts.begin(), DWORD{0});
    };
    auto place = [count](auto digit, Firsts& firsts, const SeqEvent* from, SeqEvent* to) {
        for (DWORD i = 0; i < count; ++i)
            to[firsts[digit(from[i])]++] = from[i];
    };
    Firsts lows;
    if (ticks <= kDigits) {
        std::fill_n(lows.begin(), ticks, 0);
        for (DWORD i = 0; i < count; ++i)
            ++lows[low(in[i])];
        toFirsts(lows, ticks);
        place(low, lows, in, out);
    } else {
        const std::uint64_t highDigits = ((ticks - 1) >> kDigitBits) + 1;
        Firsts highs;
        lows.fill(0);
        std::fill_n(highs.begin(), highDigits, 0);
        for (DWORD i = 0; i < count; ++i) {
            ++lows[low(in[i])];
            ++highs[high(in[i])];
        }
        toFirsts(lows, kDigits);
        toFirsts(highs, highDigits);
        if (sortMemory_.size() < count && !resized(sortMemory_, count)) return false;
        SeqEvent* byLow = sortMemory_.data();
        place(low, lows, in, byLow);
        place(high, highs, byLow, out);
    }
    list_.stored += count;
    return true;
}

// Takes the events of track k at `time`; and, as long as its next event
// lies before `limit` (no other track has an event before then, or the
// window ends there), those at its following times too.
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
    Entries& out = *out_;
    SeqEvent* list = out.data;
    DWORD capacity = out.capacity;
    DWORD stored = out.stored;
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
        heldMessages.pass = time;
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

        heldMessages.pass = time;
        const DWORD eventStart = in.pos;
        kind = trackdecoder::event(track, state, in);
        if (stored == capacity) {
            out.stored = stored;
            if (!(grown = grow())) break;
            list = out.data;
            capacity = out.capacity;
        }
        delta = 0;
        if (kind == kKindChannel) {
            append(statusOf());
            continue;
        }
        if (kind == kKindTempo && k == 0 && tempoEntry(track, time, list[stored])) ++stored;
        if (lyrics::collects(kind)) lyrics::collect(in, eventStart, end, k, time);
    }
    lane.state = state;
    lane.pos = in.pos;
    lane.delta = delta;
    lane.time = trackTime;
    lane.pass = time;
    lane.eventCount += stored - storedBefore; // every entry stored here is this track's
    out.stored = stored;
    kind_ = kind;
    return grown;
}

// Makes room for one more entry where takeEvents writes; false when that
// fails.
bool Builder::grow() {
    if (out_ == &list_) return growList(1);
    if (!resized(windowMemory_, std::max<std::size_t>(2 * windowMemory_.size(), kWindowEntries)))
        return false;
    window_.data = windowMemory_.data();
    window_.capacity = static_cast<DWORD>(windowMemory_.size());
    return true;
}

// Grows the list in its steps until `needed` more entries fit. False when
// it cannot grow (the list is then freed).
bool Builder::growList(DWORD needed) {
    while (list_.capacity - list_.stored < needed) {
        auto* list = static_cast<SeqEvent*>(resizeBlock(
            eventListBlock, (std::size_t{list_.capacity} + kGrowth) * sizeof(SeqEvent)));
        if (!list) {
            releaseBlock(eventListBlock);
            list_.data = nullptr;
            return false;
        }
        list_.data = list;
        list_.capacity += kGrowth;
    }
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
    lyrics::beginCollect();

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

    lyrics::finishCollect(*song);
    song->songLength = list[stored - 1].time;
    TrackRecord* table = song->trackTable;
    table[0].trackTime = song->songLength;
    for (WORD k = 1; k < song->trackCount; ++k) {
        if (table[k].trackTime > song->songLength) table[k].trackTime = song->songLength;
    }
}
