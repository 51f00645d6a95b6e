// What the tests of quarn-play play and check: a song of held notes, the
// recorder's file read back, and the notes still sounding in a stream of
// messages.
#pragma once

#include "song/smf_builder.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace playtest {

// `seconds` of overlapping notes at 120 BPM, division 96: a note-on every
// eighth (250 ms), each held for two beats, on two channels.
inline smf::Bytes heldNotesSong(int seconds) {
    std::multimap<std::uint32_t, std::vector<std::uint8_t>> events;
    for (int i = 0; i < seconds * 4; ++i) {
        const auto tick = static_cast<std::uint32_t>(i * 48);
        const auto key = static_cast<std::uint8_t>(48 + i % 24);
        const auto status = static_cast<std::uint8_t>(i % 2);
        events.insert({tick, {static_cast<std::uint8_t>(0x90 | status), key, 100}});
        events.insert({tick + 192, {static_cast<std::uint8_t>(0x80 | status), key, 0}});
    }
    smf::Track t;
    t.tempo(0, 500000);
    std::uint32_t now = 0;
    for (const auto& [tick, bytes] : events) {
        t.raw(smf::vlq(tick - now)).raw(smf::Bytes(bytes));
        now = tick;
    }
    t.end();
    return smf::file(0, 96, {t});
}

// A message and its time in a recording (milliseconds since the recorder
// opened).
struct Recorded {
    std::uint32_t ms;
    std::vector<std::uint8_t> bytes;
};

// The recorder's file read back. `valid` when it is a complete Standard
// MIDI File: header, one track whose declared length is the rest of the
// file, every event whole, ending with End of Track.
struct Recording {
    bool valid = false;
    std::string problem;
    std::vector<Recorded> messages;
};

inline Recording readRecording(const std::vector<std::uint8_t>& d) {
    Recording r;
    auto be = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | d[at + static_cast<std::size_t>(i)];
        return v;
    };
    if (d.size() < 22 || std::string(d.begin(), d.begin() + 4) != "MThd" || be(4, 4) != 6 ||
        std::string(d.begin() + 14, d.begin() + 18) != "MTrk") {
        r.problem = "no header";
        return r;
    }
    const std::size_t end = 22 + be(18, 4);
    if (end != d.size()) {
        r.problem = "track length " + std::to_string(end - 22) + " for " +
                    std::to_string(d.size() - 22) + " bytes";
        return r;
    }
    std::size_t at = 22;
    std::uint32_t ms = 0;
    std::uint8_t running = 0;
    auto vlq = [&](std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4 && at < end; ++i) {
            std::uint8_t b = d[at++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    };
    while (at < end) {
        std::uint32_t delta = 0, length = 0;
        if (!vlq(delta) || at >= end) break;
        ms += delta;
        std::uint8_t status = d[at];
        if (status == 0xFF) {
            if (at + 1 >= end) break;
            std::uint8_t type = d[at + 1];
            at += 2;
            if (!vlq(length) || at + length > end) break;
            at += length;
            if (type == 0x2F) {
                r.valid = at == end;
                if (!r.valid) r.problem = "data after End of Track";
                return r;
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            ++at;
            if (!vlq(length) || at + length > end) break;
            r.messages.push_back({ms,
                                  {d.begin() + static_cast<std::ptrdiff_t>(at),
                                   d.begin() + static_cast<std::ptrdiff_t>(at + length)}});
            at += length;
            continue;
        }
        if (status & 0x80) {
            running = status;
            ++at;
        }
        std::size_t size = (running & 0xE0) == 0xC0 ? 1 : 2;
        if (!running || at + size > end) break;
        Recorded m{ms, {running}};
        m.bytes.insert(m.bytes.end(), d.begin() + static_cast<std::ptrdiff_t>(at),
                       d.begin() + static_cast<std::ptrdiff_t>(at + size));
        r.messages.push_back(std::move(m));
        at += size;
    }
    r.problem = "no End of Track";
    return r;
}

// The notes (channel, key) switched on and not switched off by a note-off,
// a note-on of velocity 0 or, unless `ownNoteOffOnly`, All Notes Off
// (controller 123) on their channel. Each note-on needs its own note-off.
inline std::multiset<std::pair<int, int>>
notesLeftOn(const std::vector<std::vector<std::uint8_t>>& messages, bool ownNoteOffOnly = false) {
    std::multiset<std::pair<int, int>> on;
    for (const auto& m : messages) {
        if (m.size() < 3) continue;
        const int kind = m[0] & 0xF0, channel = m[0] & 0x0F;
        if (kind == 0x90 && m[2] > 0) {
            on.insert({channel, m[1]});
        } else if (kind == 0x80 || kind == 0x90) {
            if (auto it = on.find({channel, m[1]}); it != on.end()) on.erase(it);
        } else if (kind == 0xB0 && m[1] == 123 && !ownNoteOffOnly) {
            for (auto it = on.begin(); it != on.end();)
                it = it->first == channel ? on.erase(it) : std::next(it);
        }
    }
    return on;
}

// In a recording every note ends with its own note-off, whatever ended it.
inline std::multiset<std::pair<int, int>> notesLeftOn(const Recording& recording) {
    std::vector<std::vector<std::uint8_t>> messages;
    for (const Recorded& m : recording.messages)
        messages.push_back(m.bytes);
    return notesLeftOn(messages, true);
}

} // namespace playtest
