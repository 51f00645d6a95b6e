// Times in a loaded song from its tempo map, as the engine plays them: what
// the command-line tools show of a song.
#pragma once

#include "shared/records.h"
#include "shared/tempo_map.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

// Milliseconds from the song's start to `tick`, following the tempo events
// of the event list from `initialBpm` on, or at `fixedBpm` throughout when
// that is not 0 (the user's tempo).
inline std::uint64_t msAtTick(const SongHeader& song, std::uint32_t tick, int initialBpm,
                              int fixedBpm = 0) {
    return usAtTick(song, tick, initialBpm, fixedBpm) / 1000;
}

// The song's length in milliseconds, to its last event.
inline std::uint64_t songMs(const SongHeader& song, int initialBpm, int fixedBpm = 0) {
    return msAtTick(song, song.songLength, initialBpm, fixedBpm);
}

// "m:ss", or "h:mm:ss" from an hour on.
inline std::string clockText(std::uint64_t ms) {
    const std::uint64_t s = ms / 1000;
    char text[32];
    if (s >= 3600)
        std::snprintf(
            text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
            static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                      static_cast<unsigned long long>(s % 60));
    return text;
}

} // namespace tools
