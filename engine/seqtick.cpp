// The playback library: the periodic timer callback that plays the event
// list, and the tempo change. Runs on the timer thread: no allocation, no
// I/O, no waiting; it only reads the clock, sends short messages, posts
// notifications and kills or creates its timer.
#include "engine/seqtick.h"

#include "platform/mmsystem/mmsystem.h"
#include "platform/user/user.h"
#include "shared/play_timer.h"
#include "shared/port_send.h"
#include "shared/tick_time.h"
#include "shared/track_send.h"

#include <algorithm>
#include <atomic>

namespace {

// The library's own state, one set for the one playing song.
std::atomic<std::int16_t> clockTickCount{0};
// The number of the next MIDI clock instant to send, counted from the song's
// time origin; only the timer thread uses it.
std::atomic<std::uint64_t> nextClock{0};
// The timer that the engine killed itself at the song's end, after it had
// asked the window for the next song; ids are never reused.
std::atomic<UINT> timerEndedBySong{0};

constexpr DWORD kMidiTimingClock = 0xF8;

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void notify(const SongHeader& song, WORD id, LPARAM value) {
    PostMessage(loadShared(song.hwndMain), WM_COMMAND, id, value);
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
LPARAM asLParam(std::uint32_t value) {
    return static_cast<LPARAM>(static_cast<std::int32_t>(value));
}

// The number of clock instants due before `us` microseconds from tick 0.
// Clock n stands at tick n x division / 24 of the song, so the clock runs at
// the rate the events play at and follows every tempo change without a jump.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
std::uint64_t clocksBefore(std::uint64_t us, std::uint64_t quarterUs) {
    return (us * 24 + quarterUs - 1) / quarterUs;
}

// The quarter note the clock divides, in microseconds at the song's tick
// factor; 0 means no clock instants.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
std::uint64_t clockQuarterUs(const SongHeader& song) {
    return std::uint64_t{loadShared(song.usPerTick)} * song.division;
}

// Sends the clock instant that falls in the millisecond `elapsed`, or the
// one a late call missed; the position goes out on every 7th instant.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void clockInstant(SongHeader& song, std::uint32_t elapsed) {
    const std::uint32_t tickUs = loadShared(song.usPerTick);
    const std::uint64_t quarterUs = clockQuarterUs(song);
    if (quarterUs == 0) return;
    const std::uint64_t due = clocksBefore((std::uint64_t{elapsed} + 1) * 1000, quarterUs);
    const std::uint64_t next = nextClock.load(std::memory_order_relaxed);
    // One instant behind (a late call, or a tempo change that moved the time
    // origin by its rounding) is sent now or waited for; farther off, the
    // song moved (a seek or a resume) and the count starts again from here.
    if (due + 1 < next || due > next + 2) {
        nextClock.store(due, std::memory_order_relaxed);
        return;
    }
    if (due <= next) return;
    nextClock.store(next + 1, std::memory_order_relaxed);

    std::int16_t count = static_cast<std::int16_t>(clockTickCount.load() + 1);
    if (count > 6) {
        std::uint32_t position = tickAtMs(elapsed, tickUs);
        storeShared(song.positionTicks, position);
        notify(song, NOTIFY_POSITION, asLParam(position));
        count = 0;
    }
    clockTickCount.store(count);
    if (loadShared(song.sendClock) && song.portTable)
        sendToOpenPorts(*song.portTable, kMidiTimingClock);
}

// Tells the timer service which call has something to do next: the one in
// which the next entry falls due (`dueMs` from tick 0), or an earlier one in
// which the next clock instant falls (it counts towards the position report
// whether or not clock bytes go out). The calls between find nothing to do:
// no instant is due (clockInstant changes nothing while at most the
// instant before nextClock is due) and no entry is; the service sleeps
// through them. A tempo change or a seek replaces the timer, so the calls
// of the new one start afresh.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void skipIdleCalls(const SongHeader& song, std::uint32_t start, std::uint32_t dueMs) {
    std::uint64_t nextMs = dueMs;
    if (const std::uint64_t quarterUs = clockQuarterUs(song); quarterUs != 0)
        nextMs = std::min(nextMs, nextClock.load(std::memory_order_relaxed) * quarterUs / 24000);
    platform::SkipTimerCallsUntil(start + static_cast<std::uint32_t>(nextMs));
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void sendChannelEvent(SongHeader& song, const SeqEvent& event) {
    const TrackRecord& track = song.trackTable[event.track];
    const DWORD message = trackMessage(track, event);
    sendToTrackPorts(track, message);
    // Reported with the data bytes as sent.
    const DWORD type = message & 0xF0;
    const DWORD data1 = (message >> 8) & 0xFF;
    const DWORD data2 = (message >> 16) & 0xFF;
    DWORD sent = ((type << 8 | data1) << 16) | (DWORD{event.track} << 8) | data2;
    notify(song, NOTIFY_EVENT_SENT, asLParam(sent));
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void endOfList(SongHeader& song) {
    if (loadShared(song.loopSong)) {
        storeShared(song.eventIndex, 0);
        storeShared(song.startTime, 0);
        storeShared(song.positionTicks, 0);
        return;
    }
    std::uint32_t tickUs = loadShared(song.usPerTick);
    if (tickUs != 0) {
        std::uint32_t position = tickAtMs(timeGetTime() - loadShared(song.startTime), tickUs);
        storeShared(song.positionTicks, position);
        notify(song, NOTIFY_POSITION, asLParam(position));
    }
    HWND window = loadShared(song.hwndMain);
    if (loadShared(song.loopList)) {
        if (PostMessage(window, WM_COMMAND, CMD_NEXT, 0)) {
            // Noted before the kill: a tempo change from the window whose own
            // kill wins over this one must not bring the timer back.
            UINT id = loadShared(song.timerId);
            timerEndedBySong.store(id);
            timeKillEvent(id);
        }
    } else {
        PostMessage(window, WM_COMMAND, CMD_STOP, 0);
    }
}

} // namespace

extern "C" {

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void midiOutCB(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* song = reinterpret_cast<SongHeader*>(user);
    if (!song || !song->eventList || !song->trackTable) return;

    std::uint32_t start = loadShared(song->startTime);
    if (start == 0) {
        start = startTimeFor(timeGetTime(), 0);
        storeShared(song->startTime, start);
        nextClock.store(0, std::memory_order_relaxed);
    }
    std::uint32_t elapsed = timeGetTime() - start;

    clockInstant(*song, elapsed);

    const std::uint32_t last = loadShared(song->lastEventIndex);
    // eventIndex is read afresh for every entry: a seek to the last entry
    // may move it while the timer runs.
    for (std::uint32_t index; (index = loadShared(song->eventIndex)) <= last;) {
        const SeqEvent event = song->eventList[index];
        const std::uint32_t dueMs = msAtTick(event.time, loadShared(song->usPerTick));
        if (dueMs > elapsed) {
            skipIdleCalls(*song, start, dueMs);
            return;
        }
        if (event.status == 0xFF && event.track == 0) {
            if (loadShared(song->tempoEventCount) > 0) {
                setTmp(song, static_cast<std::int16_t>(event.data2 << 8 | event.data1), 1);
                storeShared(song->eventIndex, index + 1);
                return;
            }
        } else if (event.track < song->trackCount) {
            sendChannelEvent(*song, event);
        }
        storeShared(song->eventIndex, index + 1);
    }
    endOfList(*song);
}

// Also called by the window thread for the user's tempo.
// REALTIME: runs on the timer thread for tempo events; never allocates, locks, waits or does I/O.
DWORD setTmp(SongHeader* song, std::int16_t bpm, std::int16_t) {
    if (!song || bpm <= 0) return 0;
    const std::uint32_t quarterUs = quarterMicroseconds(bpm);
    const std::uint32_t factor = tickMicroseconds(quarterUs, song->division);
    if (factor == loadShared(song->usPerTick)) return quarterUs / 1000;

    // A running timer is killed before the tempo changes, so that no call
    // computes due times with the new factor against the old time origin,
    // and so that a tempo event the callback meets while this kill waits for
    // it cannot leave its own values behind: they are all stored after the
    // kill. A timer the engine killed at the song's end is not brought back,
    // also when this kill came first.
    const bool running = loadShared(song->timerId) != 0 &&
                         killPlaybackTimer(*song) == TIMERR_NOERROR &&
                         timerEndedBySong.load() != loadShared(song->timerId);
    storeShared(song->usPerTick, factor);
    if (running) {
        timeEndPeriod(song->timerResolution);
        std::uint32_t index = loadShared(song->eventIndex);
        std::uint32_t last = loadShared(song->lastEventIndex);
        std::uint32_t origin =
            song->eventList ? song->eventList[index <= last ? index : last].time : 0;
        storeShared(song->startTime, startTimeFor(timeGetTime(), msAtTick(origin, factor)));
        UINT id = timeSetEvent(song->timerPeriod, song->timerResolution, midiOutCB,
                               reinterpret_cast<DWORD_PTR>(song), TIME_PERIODIC);
        timeBeginPeriod(song->timerResolution);
        // Without a new timer, timerId keeps the killed one, as after the
        // engine's own kill at the song's end: the next Stop then still
        // silences the notes and ends the period begun here.
        if (id != 0) storeShared(song->timerId, id);
    }
    notify(*song, NOTIFY_TEMPO, static_cast<LPARAM>(bpm));
    return quarterUs / 1000;
}

int WEP(int) {
    return 1;
}
}
