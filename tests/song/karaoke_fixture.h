// Songs with words for the lyric tests: tracks of texts at given ticks and
// a soft-karaoke song with @ headers, line and paragraph breaks.
#pragma once

#include "song/smf_builder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace karaoke {

struct Timed {
    std::uint32_t tick;
    std::string text;
};

// A track of texts of one meta type at absolute ticks, each with a note.
inline smf::Track textTrack(std::uint8_t type, const std::vector<Timed>& texts,
                            bool notes = false) {
    smf::Track t;
    std::uint32_t at = 0;
    for (const Timed& x : texts) {
        t.text(x.tick - at, type, x.text);
        if (notes) t.event(0, {0x90, 60, 100});
        at = x.tick;
    }
    return t.end(0);
}

inline smf::Track conductor(std::vector<std::pair<std::uint32_t, std::uint32_t>> tempi = {}) {
    smf::Track t;
    std::uint32_t at = 0;
    for (auto [tick, us] : tempi) {
        t.tempo(tick - at, us);
        at = tick;
    }
    return t.event(0, {0x90, 40, 1}).event(960 - at, {0x80, 40, 0}).end(0);
}

inline const std::vector<Timed> kKaraokeWords = {
    {0, "@LENGL"},   {0, "@TMy Song"}, {0, "@TThe Singer"}, {96, "\\Hel"},   {192, "lo"},
    {288, " world"}, {384, "/Se"},     {480, "cond "},      {576, "\\Third"}};

inline smf::Bytes karaokeSong() {
    return smf::file(1, 96,
                     {conductor({{0, 500000}}),
                      textTrack(0x01, {{0, "@KMIDI KARAOKE FILE"}, {0, "@V0100"}, {0, "@IInfo"}}),
                      textTrack(0x01, kKaraokeWords, true)});
}

} // namespace karaoke
