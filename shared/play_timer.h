// Killing the playback timer safely from either thread, and the play state's
// time origin.
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "shared/records.h"

// Kills the song's playback timer. While a kill from the window thread waits
// for a running callback, that callback may replace the timer (a tempo event
// re-creates it), so the kill is repeated until the id in `timerId` is the one
// that was killed. Returns the result of the last kill; `timerId` is left as
// it is. Must not be called with `timerId` 0.
// REALTIME: runs on the timer thread for tempo events; there its kill never waits or locks.
inline MMRESULT killPlaybackTimer(SongHeader& song) {
    UINT id = loadShared(song.timerId);
    for (;;) {
        MMRESULT result = timeKillEvent(id);
        UINT current = loadShared(song.timerId);
        if (current == id || current == 0) return result;
        id = current;
    }
}

// The `startTime` that makes `originMs` (milliseconds from tick 0) due at
// `nowMs`. A `startTime` of 0 means "take the next call's time as tick 0", so
// a computed 0 becomes the millisecond before: the song then stands one
// millisecond further on, never one behind (elapsed time cannot wrap).
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
inline std::uint32_t startTimeFor(std::uint32_t nowMs, std::uint32_t originMs) {
    std::uint32_t start = nowMs - originMs;
    return start != 0 ? start : 0xFFFFFFFFu;
}
