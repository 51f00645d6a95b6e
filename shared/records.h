// The records that the program and the playback library are both built
// against: the song and play state, the tracks, the event list entries, the
// MIDI output port table, and the engine's notification ids.
//
// Fields that cross between the window thread and the timer thread are plain
// integers accessed through loadShared/storeShared (relaxed atomics), so the
// records stay trivial and can live in zero-filled memory blocks.
#pragma once

#include "platform/win_types.h"

#include <atomic>
#include <cstdint>

constexpr int kMaxTracks = 250;
constexpr int kMaxPorts = 16;
constexpr int kTrackTextSize = 50;

// Notifications the engine posts to the main window as WM_COMMAND.
constexpr WORD CMD_STOP = 24;
constexpr WORD CMD_NEXT = 150;
constexpr WORD NOTIFY_EVENT_SENT = 201;
constexpr WORD NOTIFY_TEMPO = 203;
constexpr WORD NOTIFY_POSITION = 204;

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
template <class T> inline T loadShared(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
template <class T, class V> inline void storeShared(T& field, V value) {
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

struct SongHeader;

struct PortTable {
    std::int16_t deviceCount;
    HMIDIOUT handles[kMaxPorts];
    std::int16_t enabled[kMaxPorts];
};

struct TrackRecord {
    SongHeader* song;
    std::int16_t endOfTrackSeen;
    std::uint8_t runningStatus; // status with low nibble cleared, minus 1
    std::uint8_t channel;       // 1..16, 0 = none yet
    std::uint8_t data1;
    std::uint8_t data2;
    std::uint8_t patch; // 0xFF = none
    std::uint8_t volume;
    std::uint8_t pan;
    std::int16_t channelChanges; // 0: every message goes out on `channel`
    std::int16_t patchChanges;   // negative: patch override active
    std::int16_t volumeChanges;  // negative: volume override active
    std::int16_t panChanges;     // negative: pan override active
    HMIDIOUT ports[kMaxPorts];
    std::int16_t portCount; // 0 mutes the track
    std::uint32_t pendingDelta;
    std::uint32_t trackTime;
    char text[kTrackTextSize];
    std::uint32_t chunkStart;
    std::uint32_t chunkLength;
    std::uint32_t chunkEnd;
    std::uint32_t readPos;
    std::uint32_t beats;
    std::uint32_t eventCount;
    std::uint32_t tempo; // microseconds per quarter note of the last tempo event
};

struct SeqEvent {
    std::uint32_t time;  // ticks from the start of the song
    std::uint8_t status; // 0xFF with track 0: tempo event
    std::uint8_t data1;  // tempo event: low byte of the BPM
    std::uint8_t data2;  // tempo event: high byte of the BPM
    std::uint8_t track;
};
static_assert(sizeof(SeqEvent) == 8, "an event list entry is 8 bytes");

struct SongHeader {
    HWND hwndMain;
    std::uint8_t* fileBuffer;
    std::uint32_t fileLength;
    std::uint16_t format;
    TrackRecord* trackTable;
    std::uint16_t trackCount;
    SeqEvent* eventList;
    std::uint32_t lastEventIndex;
    std::uint32_t eventIndex;
    PortTable* portTable;
    UINT timerId; // 0 when stopped; ids are never reused
    std::uint16_t timerPeriod;
    std::uint16_t timerResolution;
    std::uint16_t division;
    std::uint32_t usPerTick;
    std::uint32_t startTime;
    std::int16_t tempoEventCount; // negative while the user's tempo rules
    std::uint32_t songLength;
    std::uint32_t songBeats;
    std::uint32_t positionTicks;
    std::int16_t loopList;
    std::int16_t loopSong;
    std::int16_t sendClock;
    std::uint8_t decodedKind;
};
