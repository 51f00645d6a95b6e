#include "song/eventlist.h"

#include "engine/seqtick.h"
#include "song/decoder.h"
#include "song/songblocks.h"
#include "song/warning.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"

#include <cstdint>
#include <functional>
#include <queue>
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
    void store(TrackRecord& track, WORD k, DWORD time);
    void append(DWORD time, BYTE status, BYTE data1, BYTE data2, WORD k) {
        list_[stored_++] = SeqEvent{time, status, data1, data2, static_cast<BYTE>(k)};
    }

    SongHeader& song_;
    SeqEvent* list_;
    DWORD capacity_;
    DWORD stored_ = 0;
    WORD firstTempo_ = 0;
    WORD lastTempo_ = 0;
};

// A track waiting for its next event, ordered by time, then track index.
using Waiting = std::uint64_t;
Waiting waiting(const TrackRecord& track, WORD k) {
    return (std::uint64_t{track.trackTime} << 8) | k;
}
DWORD timeOf(Waiting w) {
    return static_cast<DWORD>(w >> 8);
}
WORD trackOf(Waiting w) {
    return static_cast<WORD>(w & 0xFF);
}

bool Builder::mergeTracks() {
    TrackRecord* table = song_.trackTable;
    WORD count = table ? song_.trackCount : 0;
    std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> queue;
    // The pass at tick 0 reads every track's first delta time.
    for (WORD k = 0; k < count; ++k) {
        if (!takeEvents(k, 0)) return false;
        if (!finished(table[k])) queue.push(waiting(table[k], k));
    }
    // Each further pass takes, in track order, the tracks whose next event
    // lies at the earliest time of all unfinished tracks. After its events
    // a track's time differs from the pass's time, so a pass is collected
    // whole before any of its tracks goes back into the queue.
    std::vector<WORD> due;
    due.reserve(count);
    while (!queue.empty()) {
        DWORD time = timeOf(queue.top());
        due.clear();
        while (!queue.empty() && timeOf(queue.top()) == time) {
            due.push_back(trackOf(queue.top()));
            queue.pop();
        }
        for (WORD k : due) {
            if (!takeEvents(k, time)) return false;
            if (!finished(table[k])) queue.push(waiting(table[k], k));
        }
    }
    return true;
}

bool Builder::takeEvents(WORD k, DWORD time) {
    TrackRecord& track = song_.trackTable[k];
    while (!finished(track)) {
        if (track.pendingDelta == 0) {
            track.pendingDelta = readVarLen(track);
            track.trackTime += track.pendingDelta;
        }
        if (track.trackTime != time) break;
        decodeEvent(track);
        if (stored_ == capacity_ && !grow()) return false;
        track.pendingDelta = 0;
        store(track, k, time);
    }
    return true;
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

void Builder::store(TrackRecord& track, WORD k, DWORD time) {
    BYTE kind = song_.decodedKind;
    if (kind & 0x80) {
        auto status = static_cast<BYTE>(track.runningStatus + track.channel);
        if (status == 0) return; // data bytes before the track's first status byte
        append(time, status, track.data1, track.data2, k);
        ++track.eventCount;
    } else if (kind == KIND_TEMPO && k == 0) {
        WORD bpm = UsPerQuarterToBpm(track.tempo);
        if (firstTempo_ == 0) firstTempo_ = bpm;
        if (bpm == lastTempo_) return;
        append(time, 0xFF, static_cast<BYTE>(bpm & 0xFF), static_cast<BYTE>(bpm >> 8), 0);
        ++track.eventCount;
        // The sign means a user's tempo override: the count stops short of it.
        if (song_.tempoEventCount < INT16_MAX) ++song_.tempoEventCount;
        lastTempo_ = bpm;
    }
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
