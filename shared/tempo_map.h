// Times in a loaded song from its own tempo map, as the engine plays them:
// what the tools show of a song and what the desktop's player controls are
// told of its length and position.
#pragma once

#include "shared/records.h"
#include "shared/tick_time.h"

#include <cstdint>
#include <cstdlib>

// Microseconds per tick at `bpm` (120 when not above 0), as the engine
// computes it.
inline std::uint32_t usPerTickAt(int bpm, std::uint16_t division) {
    return tickMicroseconds(quarterMicroseconds(bpm > 0 ? bpm : 120), division);
}

// Microseconds from the song's start to `tick`, following the tempo events
// of the event list from `initialBpm` on, or at `fixedBpm` throughout when
// that is not 0 (the user's tempo).
inline std::uint64_t usAtTick(const SongHeader& song, std::uint32_t tick, int initialBpm,
                              int fixedBpm = 0) {
    std::uint32_t factor = usPerTickAt(fixedBpm ? fixedBpm : initialBpm, song.division);
    std::uint64_t us = 0;
    std::uint32_t from = 0;
    if (!fixedBpm && song.eventList) {
        // The load counted the tempo events (the sign is the user's override,
        // the largest count may stand for more): the walk ends after the last.
        const int counted = std::abs(int{song.tempoEventCount});
        std::uint32_t tempoLeft =
            counted < INT16_MAX ? static_cast<std::uint32_t>(counted) : song.lastEventIndex + 1;
        for (std::uint32_t i = 0; tempoLeft > 0 && i <= song.lastEventIndex; ++i) {
            const SeqEvent& e = song.eventList[i];
            if (e.time >= tick) break;
            if (e.status != 0xFF || e.track != 0) continue;
            --tempoLeft;
            const auto bpm = static_cast<std::int16_t>(e.data2 << 8 | e.data1);
            if (bpm <= 0) continue; // the engine ignores it
            us += std::uint64_t{e.time - from} * factor;
            from = e.time;
            factor = usPerTickAt(bpm, song.division);
        }
    }
    return us + std::uint64_t{tick - from} * factor;
}
