// The tempo arithmetic of playback: microseconds per tick from a tempo, and
// the conversions between ticks and milliseconds. The engine plays by it; the
// transport and the command-line tools compute times with the same numbers.
#pragma once

#include <cstdint>

// Microseconds per quarter note at `bpm` (above 0).
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
inline std::uint32_t quarterMicroseconds(std::int32_t bpm) {
    return 60000000u / static_cast<std::uint32_t>(bpm);
}

// Microseconds per tick for a quarter note of `quarterUs` and `division`
// ticks per quarter (0 counts as 1); at least 1.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
inline std::uint32_t tickMicroseconds(std::uint32_t quarterUs, std::uint16_t division) {
    const std::uint32_t factor = quarterUs / (division ? division : 1);
    return factor ? factor : 1;
}

// Milliseconds from tick 0 to `ticks` at `tickUs` microseconds per tick.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
inline std::uint32_t msAtTick(std::uint32_t ticks, std::uint32_t tickUs) {
    return static_cast<std::uint32_t>(std::uint64_t{ticks} * tickUs / 1000);
}

// Ticks played after `elapsedMs` at `tickUs` (above 0) microseconds per tick.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
inline std::uint32_t tickAtMs(std::uint32_t elapsedMs, std::uint32_t tickUs) {
    return static_cast<std::uint32_t>(std::uint64_t{elapsedMs} * 1000 / tickUs);
}
