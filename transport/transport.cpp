/*
 * Runs playback by making and killing a periodic multimedia timer that calls midiOutCB with the
 * song. A start can wait twice, for loading ports and for the reset to settle, before
 * beginPlayback clears the position and makes the timer; a resume skips the reset and derives its
 * start time from the stored event. A nonzero timerId counts as playing, and start, stop, toggle
 * and resume all test it. ResetPlayState has to fill in the song's timer settings before the first
 * start.
 */
#include "transport/transport.h"

#include "engine/seqtick.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "shared/play_timer.h"
#include "shared/port_send.h"
#include "shared/tick_time.h"
#include "song/song_header.h"
#include "transport/chase.h"
#include "transport/panic.h"
#include "transport/port_loading.h"
#include "transport/ports.h"
#include "transport/song_reset.h"
#include "transport/tempo_position.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <algorithm>

WORD timerResolutionSetting = 0;
WORD timerPeriodSetting = 0;
WORD sendTransportOption = 0;
WORD loopSongOption = 0;
WORD loopListOption = 0;
WORD delayPending = 0;

namespace {

constexpr DWORD kMidiStart = 0xFA;
constexpr DWORD kMidiContinue = 0xFB;
constexpr DWORD kMidiStop = 0xFC;
constexpr UINT kAnimationMs = 250;

bool songPlayable() {
    return songHeader && loadShared(songHeader->hwndMain) && songHeader->eventList;
}

// Real-time message to every open port, when the user wants them.
void sendTransportMessage(DWORD message) {
    if (sendTransportOption) sendToOpenPorts(midiPorts, message);
}

void showPlaying(bool playing) {
    SetWindowText(startButton, playing ? "Stop" : "Start");
    ModifyMenu(GetSystemMenu(mainWindow, FALSE), CMD_START_STOP, MF_BYCOMMAND | MF_STRING,
               CMD_START_STOP, playing ? "&Stop" : "&Start");
}

void invalidateActivity() {
    InvalidateRect(mainWindow, &activityRect, FALSE);
}

// The timer could not be made: nothing plays, so the captions and the
// animation say so.
void startFailed() {
    showPlaying(false);
    KillTimer(mainWindow, TIMER_ANIMATION);
}

} // namespace

WORD ReadTimerSetting(const char* key) {
    // Read as signed, so that "-3" is below the range and not far above it.
    const int value = static_cast<int>(GetPrivateProfileInt("Config", key, 1, profilePath.c_str()));
    // A stored -3 gives 1 and 99 gives 15. The result is at least 1, which leaves 0 free to mean
    // "not read yet" in ResetPlayState.
    return static_cast<WORD>(std::clamp<int>(value, kTimerSettingMin, kTimerSettingMax));
}

bool StartTimer(SongHeader* song) {
    // Each timeBeginPeriod needs a timeEndPeriod with the same value: below when the timer fails,
    // otherwise in StopTimer. The song's timerResolution must therefore not change while its timer
    // exists.
    timeBeginPeriod(song->timerResolution);
    UINT id = timeSetEvent(song->timerPeriod, song->timerResolution, midiOutCB,
                           reinterpret_cast<DWORD_PTR>(song), TIME_PERIODIC);
    storeShared(song->timerId, id);
    if (id != 0) return true;
    timeEndPeriod(song->timerResolution);
    showTransportMessage(mainWindow, "Starting Timer failed.", "ERROR", MB_OK | MB_ICONSTOP);
    return false;
}

void StopTimer(SongHeader* song) {
    // Also keeps a second stop from ending the period twice.
    if (loadShared(song->timerId) == 0) return;
    killPlaybackTimer(*song);
    storeShared(song->timerId, 0);
    // The period is given back also when the engine had killed its timer
    // itself at the end of a song.
    timeEndPeriod(song->timerResolution);
}

namespace {

// Start once the ports are ready and the reset has settled.
void beginPlayback() {
    // Tested again because this may run from the settling timer, well after StartPlayback made its
    // checks.
    if (!songPlayable() || loadShared(songHeader->timerId) != 0) return;
    showPlaying(true);
    // The position is cleared before the timer exists, so that its first callback finds the song
    // at event 0.
    storeShared(songHeader->eventIndex, 0);
    storeShared(songHeader->startTime, 0);
    storeShared(songHeader->positionTicks, 0);
    sendTransportMessage(kMidiStart);
    SetTimer(mainWindow, TIMER_ANIMATION, kAnimationMs, nullptr);
    if (!StartTimer(songHeader)) startFailed();
}

} // namespace

void StartPlayback() {
    if (!songPlayable()) return;
    // Passes itself as the action, so every check here is made afresh once the ports are ready.
    if (deferUntilPortsReady(&StartPlayback)) return;
    invalidateActivity();
    if (loadShared(songHeader->timerId) != 0) return;
    // False means no reset is chosen and the song starts at once; otherwise songResetSettled calls
    // beginPlayback later.
    if (!resetBeforeSong(&beginPlayback)) beginPlayback();
}

int StopPlayback() {
    // Both waits are cancelled before the timer test, so Stop also works on a start that is still
    // waiting. The result is then 0, as no timer was running.
    cancelDeferredStart();
    cancelSongReset();
    if (!songHeader || loadShared(songHeader->timerId) == 0) return 0;
    showPlaying(false);
    // The timer goes first, so that further ticks do not sound new notes behind AllNotesOff.
    StopTimer(songHeader);
    sendTransportMessage(kMidiStop);
    AllNotesOff();
    KillTimer(mainWindow, TIMER_TOP_ROW);
    KillTimer(mainWindow, TIMER_ANIMATION);
    KillTimer(mainWindow, TIMER_SONG_DELAY);
    delayPending = 0;
    return 1;
}

void TogglePlayback() {
    if (!songHeader) return;
    if (loadShared(songHeader->timerId) != 0)
        StopPlayback();
    else
        StartPlayback();
}

void ResumePlayback() {
    invalidateActivity();
    if (!songPlayable() || loadShared(songHeader->timerId) != 0) return;
    if (deferUntilPortsReady(&ResumePlayback)) return;
    showPlaying(true);
    SongHeader& song = *songHeader;
    std::uint32_t index = loadShared(song.eventIndex);
    // The last entry itself is still a valid place to resume; only an index beyond it starts the
    // song over.
    if (index > song.lastEventIndex) {
        index = 0;
        storeShared(song.eventIndex, 0);
    }
    // Stop reset the controllers: the song's own state comes back first.
    if (chaseOption && index > 0) ChaseControllers(song, index);
    // The event's tick becomes milliseconds at the current usPerTick, and the start time is
    // derived from that and the present clock, so the song goes on from this event. Event index
    // and tempo must be set before the call, as SeekToBeat does.
    const std::uint32_t originMs = msAtTick(song.eventList[index].time, song.usPerTick);
    storeShared(song.startTime, startTimeFor(timeGetTime(), originMs));
    sendTransportMessage(kMidiContinue);
    SetTimer(mainWindow, TIMER_ANIMATION, kAnimationMs, nullptr);
    if (!StartTimer(&song)) startFailed();
}

void ResetPlayState(SongHeader* song) {
    // 0 marks a setting not read yet, so the profile is consulted once and later songs reuse the
    // value.
    if (timerResolutionSetting == 0) timerResolutionSetting = ReadTimerSetting("TimerResolution");
    if (timerPeriodSetting == 0) timerPeriodSetting = ReadTimerSetting("TimerPeriod");
    storeShared(song->eventIndex, 0);
    storeShared(song->startTime, 0);
    storeShared(song->positionTicks, 0);
    // The song gets its own copy, so a later change of the global setting does not upset the begin
    // and end pair of a running timer.
    song->timerResolution = timerResolutionSetting;
    song->timerPeriod = timerPeriodSetting;
    storeShared(song->loopSong, loopSongOption);
    storeShared(song->loopList, loopListOption);
    // The track table needs the open handles again after each song build, without the redraw
    // AssignPortsToTracks adds.
    assignTrackPorts();
    EnableMenuItem(GetMenu(mainWindow), CMD_RETAKE_VALUES, MF_BYCOMMAND | MF_GRAYED);
}
