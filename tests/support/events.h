// Event list entries for tests: built in one call, compared and printed
// field by field.
#pragma once

#include "shared/records.h"

#include <cstdint>
#include <ostream>

namespace testsupport {

// Any entry of the event list (a note, a controller, a program change...).
inline SeqEvent note(std::uint32_t time, BYTE status, BYTE d1, BYTE d2, BYTE track = 0) {
    return SeqEvent{time, status, d1, d2, track};
}
// A tempo entry: status 0xFF on track 0, the BPM in data1 (low) and data2.
inline SeqEvent tempoEvent(std::uint32_t time, int bpm) {
    return SeqEvent{time, 0xFF, static_cast<BYTE>(bpm & 0xFF), static_cast<BYTE>(bpm >> 8), 0};
}

} // namespace testsupport

// Found by lookup in the namespace of SeqEvent.
inline bool operator==(const SeqEvent& a, const SeqEvent& b) {
    return a.time == b.time && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 &&
           a.track == b.track;
}
inline void PrintTo(const SeqEvent& e, std::ostream* os) {
    *os << "{" << e.time << ", 0x" << std::hex << int{e.status} << std::dec << ", " << int{e.data1}
        << ", " << int{e.data2} << ", trk " << int{e.track} << "}";
}
