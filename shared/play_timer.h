// Killing the playback timer safely from either thread.
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "shared/records.h"

// Kills the song's playback timer. While a kill from the window thread waits
// for a running callback, that callback may replace the timer (a tempo event
// re-creates it), so the kill is repeated until the id in `timerId` is the one
// that was killed. Returns the result of the last kill; `timerId` is left as
// it is. Must not be called with `timerId` 0.
inline MMRESULT killPlaybackTimer(SongHeader& song) {
    UINT id = loadShared(song.timerId);
    for (;;) {
        MMRESULT result = timeKillEvent(id);
        UINT current = loadShared(song.timerId);
        if (current == id || current == 0) return result;
        id = current;
    }
}
