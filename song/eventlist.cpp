#include "song/eventlist.h"

#include "engine/seqtick.h"
#include "song/songblocks.h"
#include "song/trackdecoder.h"
#include "song/warning.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"

#include <cstdint>
#include <vector>

WORD songInitialTempo = 0;

namespace {

constexpr DWORD GROWTH = 10000;
constexpr WORD DEFAULT_BPM = 120;
constexpr DWORD DEFAULT_US_PER_QUARTER = 500000;

bool finished(const TrackRecord& track) {
    return track.readPos >= track.chunkEnd;
}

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
    bool takeEvents(WORD k, DWORD time);
    bool grow();
    bool tempoEntry(const TrackRecord& track, DWORD time, SeqEvent& entry);

    SongHeader& song_;
    SeqEvent* list_;
    DWORD capacity_;
    DWORD stored_ = 0;
    WORD firstTempo_ = 0;
    WORD lastTempo_ = 0;
};

// The unfinished tracks ordered by the time of their next event, then by
// track index: a tournament tree whose root holds the earliest track. A
// track's new time is replayed along its one path to the root (log2 of the
// track count comparisons per event).
class TrackQueue {
  public:
    static constexpr std::uint64_t NONE = UINT64_MAX;

    explicit TrackQueue(WORD tracks) {
        while (size_ < tracks)
            size_ *= 2;
        keys_.assign(size_, NONE);
        winners_.assign(2 * size_, 0);
        for (WORD i = 0; i < size_; ++i)
            winners_[size_ + i] = i;
        for (std::size_t node = size_ - 1; node > 0; --node)
            winners_[node] = winners_[2 * node];
    }
    void set(WORD k, const TrackRecord& track) { keys_[k] = key(track.trackTime, k); }
    void remove(WORD k) { keys_[k] = NONE; }
    // Re-orders after the key of track k changed.
    void replay(WORD k) {
        // Without branches: which side wins is unpredictable.
        unsigned winner = k;
        std::uint64_t winnerKey = keys_[k];
        for (std::size_t child = size_ + k; child > 1; child /= 2) {
            unsigned other = winners_[child ^ 1];
            std::uint64_t otherKey = keys_[other];
            std::uint64_t otherWins = 0 - std::uint64_t{otherKey < winnerKey};
            winner ^= (winner ^ other) & static_cast<unsigned>(otherWins);
            winnerKey ^= (winnerKey ^ otherKey) & otherWins;
            winners_[child / 2] = static_cast<WORD>(winner);
        }
    }
    bool empty() const { return keys_[first()] == NONE; }
    WORD first() const { return winners_[1]; }
    DWORD firstTime() const { return static_cast<DWORD>(keys_[first()] >> 8); }

  private:
    static std::uint64_t key(DWORD time, WORD k) { return (std::uint64_t{time} << 8) | k; }
    std::size_t size_ = 1;
    std::vector<std::uint64_t> keys_;
    std::vector<WORD> winners_; // [size_ + i] = i; [node] = the earlier of its two children
};

bool Builder::mergeTracks() {
    TrackRecord* table = song_.trackTable;
    WORD count = table ? song_.trackCount : 0;
    TrackQueue queue(count);
    // The pass at tick 0 reads every track's first delta time.
    for (WORD k = 0; k < count; ++k) {
        if (!takeEvents(k, 0)) return false;
        if (!finished(table[k])) queue.set(k, table[k]);
        queue.replay(k);
    }
    // Each further pass takes, in track order, the tracks whose next event
    // lies at the earliest time T of all unfinished tracks. A track's time
    // after its events is above T and can go straight back into the queue,
    // unless it wrapped around below T: such a track waits until the pass
    // is over, as it would not have been part of the pass.
    std::vector<WORD> wrapped;
    while (!queue.empty()) {
        DWORD time = queue.firstTime();
        do {
            WORD k = queue.first();
            if (!takeEvents(k, time)) return false;
            if (finished(table[k])) {
                queue.remove(k);
            } else if (table[k].trackTime < time) {
                queue.remove(k);
                wrapped.push_back(k);
            } else {
                queue.set(k, table[k]);
            }
            queue.replay(k);
        } while (!queue.empty() && queue.firstTime() == time);
        for (WORD k : wrapped) {
            queue.set(k, table[k]);
            queue.replay(k);
        }
        wrapped.clear();
    }
    return true;
}

bool Builder::takeEvents(WORD k, DWORD time) {
    TrackRecord& track = song_.trackTable[k];
    // The reading and writing state in locals, so that it stays in registers
    // while the event bytes are written.
    ByteCursor in = cursorAt(track.readPos);
    const DWORD end = track.chunkEnd;
    DWORD delta = track.pendingDelta;
    DWORD trackTime = track.trackTime;
    SeqEvent* list = list_;
    DWORD stored = stored_;
    const DWORD storedBefore = stored;
    const auto trackIndex = static_cast<BYTE>(k);
    BYTE kind = song_.decodedKind;
    bool grown = true;
    while (in.pos < end) {
        if (delta == 0) {
            delta = trackdecoder::varLen(in);
            trackTime += delta;
        }
        if (trackTime != time) break;
        kind = trackdecoder::event(track, in);
        if (stored == capacity_) {
            stored_ = stored;
            if (!(grown = grow())) break;
            list = list_;
        }
        delta = 0;
        if (kind & 0x80) {
            auto status = static_cast<BYTE>(track.runningStatus + track.channel);
            if (status == 0) continue; // data bytes before the track's first status byte
            list[stored++] = SeqEvent{time, status, track.data1, track.data2, trackIndex};
        } else if (kind == KIND_TEMPO && k == 0 && tempoEntry(track, time, list[stored])) {
            ++stored;
        }
    }
    track.readPos = in.pos;
    track.pendingDelta = delta;
    track.trackTime = trackTime;
    track.eventCount += stored - storedBefore; // every entry stored here is this track's
    stored_ = stored;
    song_.decodedKind = kind;
    return grown;
}

bool Builder::grow() {
    auto* list = static_cast<SeqEvent*>(
        resizeBlock(eventListBlock, (std::size_t{capacity_} + GROWTH) * sizeof(SeqEvent)));
    if (!list) {
        releaseBlock(eventListBlock);
        showWarning("No Event-Buffer (1)", "ERROR");
        return false;
    }
    list_ = list;
    capacity_ += GROWTH;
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
    if (usPerQuarter == 0) usPerQuarter = DEFAULT_US_PER_QUARTER;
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

    ResetPlayState(song);

    songInitialTempo = builder.firstTempo() ? builder.firstTempo() : DEFAULT_BPM;
    ShowTempo(songInitialTempo);
    setTmp(song, static_cast<std::int16_t>(songInitialTempo), 0);

    song->songLength = list[stored - 1].time;
    TrackRecord* table = song->trackTable;
    table[0].trackTime = song->songLength;
    for (WORD k = 1; k < song->trackCount; ++k) {
        if (table[k].trackTime > song->songLength) table[k].trackTime = song->songLength;
    }
}
