// Builds Standard MIDI File bytes for test fixtures and benchmark songs:
// tracks from delta times and event bytes, chunks with true or false
// lengths, and whole files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace smf {

using Bytes = std::vector<std::uint8_t>;

inline Bytes& append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
    return to;
}
inline Bytes operator+(Bytes a, const Bytes& b) {
    return append(a, b);
}

inline Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Big-endian number of `count` bytes.
inline Bytes be(std::uint32_t value, int count) {
    Bytes out;
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

// Variable-length quantity.
inline void appendVlq(Bytes& to, std::uint32_t value) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (n > 1)
        to.push_back(groups[--n] | 0x80);
    to.push_back(groups[0]);
}
inline Bytes vlq(std::uint32_t value) {
    Bytes out;
    appendVlq(out, value);
    return out;
}

// The event bytes of one track chunk.
class Track {
  public:
    // Bytes exactly as given (no delta time).
    Track& raw(const Bytes& data) {
        append(data_, data);
        return *this;
    }
    Track& raw(std::initializer_list<std::uint8_t> data) { return raw(Bytes(data)); }
    // A delta time followed by the event's bytes.
    Track& event(std::uint32_t delta, std::initializer_list<std::uint8_t> data) {
        appendVlq(data_, delta);
        return raw(data);
    }
    Track& meta(std::uint32_t delta, std::uint8_t type, const Bytes& data) {
        appendVlq(data_, delta);
        data_.push_back(0xFF);
        data_.push_back(type);
        appendVlq(data_, static_cast<std::uint32_t>(data.size()));
        return raw(data);
    }
    Track& tempo(std::uint32_t delta, std::uint32_t usPerQuarter) {
        return meta(delta, 0x51, be(usPerQuarter, 3));
    }
    Track& text(std::uint32_t delta, std::uint8_t type, std::string_view text) {
        return meta(delta, type, bytes(text));
    }
    Track& end(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
    const Bytes& data() const { return data_; }

  private:
    Bytes data_;
};

// A chunk: type, declared data length, data.
inline Bytes chunk(std::string_view type, std::uint32_t declaredLength, const Bytes& data) {
    return bytes(type) + be(declaredLength, 4) + data;
}
inline Bytes chunk(std::string_view type, const Bytes& data) {
    return chunk(type, static_cast<std::uint32_t>(data.size()), data);
}

inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return chunk("MThd", be(format, 2) + be(tracks, 2) + be(division, 2));
}

// A whole file whose header declares as many tracks as it holds.
inline Bytes file(std::uint16_t format, std::uint16_t division, const std::vector<Track>& tracks) {
    Bytes out = header(format, static_cast<std::uint16_t>(tracks.size()), division);
    for (const Track& t : tracks)
        append(out, chunk("MTrk", t.data()));
    return out;
}

// A format-0 song of `notes` short notes, one every millisecond (division
// 500 at 120 BPM: a tick is a millisecond), each held for 4 ms, on 4
// channels: 2000 channel messages a second.
inline Bytes denseNotes(int notes) {
    Track t;
    t.tempo(0, 500000);
    for (int i = 0; i < notes; ++i) {
        t.event(i ? 1 : 0, {static_cast<std::uint8_t>(0x90 | i % 4),
                            static_cast<std::uint8_t>(40 + i % 40), 100});
        if (i >= 4)
            t.event(0, {static_cast<std::uint8_t>(0x80 | (i - 4) % 4),
                        static_cast<std::uint8_t>(40 + (i - 4) % 40), 0});
    }
    t.end();
    return file(0, 500, {t});
}

} // namespace smf
