#include "transport/transport.h"

#include "engine/seqtick.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "shared/play_timer.h"
#include "shared/port_send.h"
#include "song/load_handoff.h"
#include "song/song_header.h"
#include "transport/chase.h"
#include "transport/panic.h"
#include "transport/ports.h"
#include "transport/program_state.h"
#include "transport/tempo_position.h"

WORD timerResolutionSetting = 0;
WORD timerPeriodSetting = 0;
WORD sendTransportOption = 0;
WORD loopSongOption = 0;
WORD loopListOption = 0;

namespace {
// Song loading hands every new song to playback through these steps.
const bool handoffRegistered = [] {
    setLoadHandoff(
        {.portTable = &midiPorts,
         .resetPlayState = &ResetPlayState,
         .showTempo = &ShowTempo,
         .showFileLength = [](const char* text) { SetWindowText(fileLengthText, text); }});
    return true;
}();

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

WORD readSetting(const char* key) {
    return static_cast<WORD>(GetPrivateProfileInt("Config", key, 1, profilePath.c_str()));
}

} // namespace

void StartTimer(SongHeader* song) {
    timeBeginPeriod(song->timerResolution);
    UINT id = timeSetEvent(song->timerPeriod, song->timerResolution, midiOutCB,
                           reinterpret_cast<DWORD_PTR>(song), TIME_PERIODIC);
    storeShared(song->timerId, id);
    if (id == 0) MessageBox(mainWindow, "Starting Timer failed.", "ERROR", MB_OK | MB_ICONSTOP);
}

void StopTimer(SongHeader* song) {
    if (loadShared(song->timerId) == 0) return;
    killPlaybackTimer(*song);
    storeShared(song->timerId, 0);
    // The period is given back also when the engine had killed its timer
    // itself at the end of a song.
    timeEndPeriod(song->timerResolution);
}

void StartPlayback() {
    if (!songPlayable()) return;
    invalidateActivity();
    if (loadShared(songHeader->timerId) != 0) return;
    showPlaying(true);
    storeShared(songHeader->eventIndex, 0);
    storeShared(songHeader->startTime, 0);
    storeShared(songHeader->positionTicks, 0);
    sendTransportMessage(kMidiStart);
    StartTimer(songHeader);
    SetTimer(mainWindow, TIMER_ANIMATION, kAnimationMs, nullptr);
}

int StopPlayback() {
    if (!songHeader || loadShared(songHeader->timerId) == 0) return 0;
    showPlaying(false);
    StopTimer(songHeader);
    sendTransportMessage(kMidiStop);
    AllNotesOff();
    KillTimer(mainWindow, TIMER_TOP_ROW);
    KillTimer(mainWindow, TIMER_ANIMATION);
    KillTimer(mainWindow, TIMER_SONG_DELAY);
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
    showPlaying(true);
    SongHeader& song = *songHeader;
    std::uint32_t index = loadShared(song.eventIndex);
    if (index > song.lastEventIndex) {
        index = 0;
        storeShared(song.eventIndex, 0);
    }
    // Stop reset the controllers: the song's own state comes back first.
    if (chaseOption && index > 0) ChaseControllers(song, index);
    std::uint64_t originMs = std::uint64_t{song.eventList[index].time} * song.usPerTick / 1000;
    storeShared(song.startTime, startTimeFor(timeGetTime(), static_cast<std::uint32_t>(originMs)));
    sendTransportMessage(kMidiContinue);
    StartTimer(&song);
    SetTimer(mainWindow, TIMER_ANIMATION, kAnimationMs, nullptr);
}

void ResetPlayState(SongHeader* song) {
    if (timerResolutionSetting == 0) timerResolutionSetting = readSetting("TimerResolution");
    if (timerPeriodSetting == 0) timerPeriodSetting = readSetting("TimerPeriod");
    storeShared(song->eventIndex, 0);
    storeShared(song->startTime, 0);
    storeShared(song->positionTicks, 0);
    song->timerResolution = timerResolutionSetting;
    song->timerPeriod = timerPeriodSetting;
    storeShared(song->loopSong, loopSongOption);
    storeShared(song->loopList, loopListOption);
    AssignPortsToTracks();
    EnableMenuItem(GetMenu(mainWindow), CMD_RETAKE_VALUES, MF_BYCOMMAND | MF_GRAYED);
}
