// Times in a loaded song from its tempo map, as the engine plays them, and
// its first track-name text: what the command-line tools show of a song.
#pragma once

#include "shared/records.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

// Microseconds per tick at `bpm`, as the engine computes it.
inline std::uint32_t tickMicroseconds(int bpm, std::uint16_t division) {
    const std::uint32_t quarterUs = 60000000u / static_cast<std::uint32_t>(bpm > 0 ? bpm : 120);
    const std::uint32_t factor = quarterUs / (division ? division : 1);
    return factor ? factor : 1;
}

// Milliseconds from the song's start to `tick`, following the tempo events
// of the event list from `initialBpm` on, or at `fixedBpm` throughout when
// that is not 0 (the user's tempo).
inline std::uint64_t msAtTick(const SongHeader& song, std::uint32_t tick, int initialBpm,
                              int fixedBpm = 0) {
    std::uint32_t factor = tickMicroseconds(fixedBpm ? fixedBpm : initialBpm, song.division);
    std::uint64_t us = 0;
    std::uint32_t from = 0;
    if (!fixedBpm && song.eventList) {
        for (std::uint32_t i = 0; i <= song.lastEventIndex; ++i) {
            const SeqEvent& e = song.eventList[i];
            if (e.time >= tick) break;
            if (e.status != 0xFF || e.track != 0) continue;
            const auto bpm = static_cast<std::int16_t>(e.data2 << 8 | e.data1);
            if (bpm <= 0) continue; // the engine ignores it
            us += std::uint64_t{e.time - from} * factor;
            from = e.time;
            factor = tickMicroseconds(bpm, song.division);
        }
    }
    us += std::uint64_t{tick - from} * factor;
    return us / 1000;
}

// The song's length in milliseconds, to its last event.
inline std::uint64_t songMs(const SongHeader& song, int initialBpm, int fixedBpm = 0) {
    return msAtTick(song, song.songLength, initialBpm, fixedBpm);
}

// The first track's text that is not empty (the track names of most files).
inline std::string firstTrackText(const SongHeader& song) {
    for (int k = 0; song.trackTable && k < song.trackCount; ++k) {
        const TrackRecord& t = song.trackTable[k];
        std::string text;
        for (std::size_t i = 0; i < sizeof t.text && t.text[i]; ++i) {
            auto c = static_cast<unsigned char>(t.text[i]);
            text += c >= 0x20 && c != 0x7F ? static_cast<char>(c) : ' ';
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        std::size_t start = text.find_first_not_of(' ');
        if (start != std::string::npos) return text.substr(start);
    }
    return {};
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
