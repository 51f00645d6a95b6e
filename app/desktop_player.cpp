#include "app/desktop_player.h"

#include "platform/mmsystem/mmsystem.h"
#include "shared/tempo_map.h"
#include "song/event_list.h"
#include "song/song_header.h"
#include "song/song_title.h"
#include "songlist/intake.h"
#include "songlist/song_list.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <algorithm>

namespace desktop {

namespace {

// The song as playback has it, or null without one.
const SongHeader* loaded() {
    if (!songHeader || !songHeader->eventList || currentSongPath.empty()) return nullptr;
    return songHeader;
}

bool userTempo(const SongHeader& song) {
    return loadShared(song.tempoEventCount) < 0;
}

std::int64_t usOfTick(const SongHeader& song, std::uint32_t tick) {
    // The user's tempo rules the whole song at the engine's own rate.
    if (userTempo(song)) return static_cast<std::int64_t>(std::uint64_t{tick} * song.usPerTick);
    return static_cast<std::int64_t>(usAtTick(song, tick, songInitialTempo));
}

// The first tick at or after `us`: the tempo map is monotonic, so a binary
// search over the song's ticks finds it.
std::uint32_t tickOfUs(const SongHeader& song, std::int64_t us) {
    std::uint32_t low = 0, high = song.songLength;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (usOfTick(song, mid) < us)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::uint32_t positionTicks(const SongHeader& song) {
    if (loadShared(song.timerId) != 0) {
        const std::uint32_t start = loadShared(song.startTime);
        const std::uint32_t tickUs = loadShared(song.usPerTick);
        // Before the first callback the song stands at its beginning.
        if (start == 0 || tickUs == 0) return 0;
        return std::min(tickAtMs(timeGetTime() - start, tickUs), song.songLength);
    }
    const std::uint32_t index = loadShared(song.eventIndex);
    if (index > song.lastEventIndex) return song.songLength;
    return song.eventList[index].time;
}

// The window takes requests as it takes clicks: not while a dialog is open.
bool takesRequests() {
    return mainWindow && IsWindow(mainWindow) && IsWindowEnabled(mainWindow);
}

void command(UINT id, LPARAM lParam = 0) {
    if (takesRequests()) SendMessage(mainWindow, WM_COMMAND, id, lParam);
}

int songCount() {
    return songList ? static_cast<int>(SendMessage(songList, LB_GETCOUNT, 0, 0)) : 0;
}

// The index of the loaded song's entry, or -1.
int songEntry() {
    if (!loaded()) return -1;
    const int count = songCount();
    for (int i = 0; i < count; ++i)
        if (songAt(songList, i) == currentSongPath) return i;
    return -1;
}

bool otherEntry() {
    const int count = songCount();
    return count > 1 || (count == 1 && songEntry() != 0);
}

void seekToTick(const SongHeader& song, std::uint32_t tick) {
    const WORD division = song.division ? song.division : 1;
    const std::uint32_t beat = tick / division + 1;
    SeekToBeat(beat);
    // While stopped the seek leaves the display: it shows the beat now.
    ShowPosition(static_cast<DWORD>(std::uint64_t{beat - 1} * division));
}

} // namespace

PlaybackStatus playbackStatus() {
    const SongHeader* song = loaded();
    if (!song) return PlaybackStatus::Stopped;
    if (loadShared(song->timerId) != 0) return PlaybackStatus::Playing;
    const std::uint32_t index = loadShared(song->eventIndex);
    return index > 0 && index <= song->lastEventIndex ? PlaybackStatus::Paused
                                                      : PlaybackStatus::Stopped;
}

bool songLoaded() {
    return loaded() != nullptr;
}

std::int64_t positionMicroseconds() {
    const SongHeader* song = loaded();
    return song ? usOfTick(*song, positionTicks(*song)) : 0;
}

namespace {

// The title and length of the loaded song, worked out once per song (and
// again when the user's tempo takes over): the controls ask for them often.
struct SongFacts {
    const SeqEvent* events = nullptr;
    std::uint32_t lastEvent = 0;
    std::string path;
    bool userTempo = false;
    std::uint32_t tickUs = 0;
    std::int64_t lengthUs = 0;
    std::string title;
};

const SongFacts& facts(const SongHeader& song) {
    static SongFacts known;
    const bool user = userTempo(song);
    const std::uint32_t tickUs = user ? loadShared(song.usPerTick) : 0;
    if (known.events != song.eventList || known.lastEvent != song.lastEventIndex ||
        known.path != currentSongPath || known.userTempo != user || known.tickUs != tickUs) {
        known = SongFacts{song.eventList,   song.lastEventIndex,
                          currentSongPath,  user,
                          tickUs,           usOfTick(song, song.songLength),
                          loadedSongTitle()};
    }
    return known;
}

} // namespace

std::int64_t lengthMicroseconds() {
    const SongHeader* song = loaded();
    return song ? facts(*song).lengthUs : 0;
}

std::string songTitle() {
    const SongHeader* song = loaded();
    return song ? facts(*song).title : std::string();
}

std::string songPath() {
    return loaded() ? currentSongPath : std::string();
}

std::string trackId() {
    if (!loaded()) return "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    const int entry = songEntry();
    return entry < 0 ? "/org/quarn/Quarn/song" : "/org/quarn/Quarn/entry" + std::to_string(entry);
}

bool canGoNext() {
    return otherEntry();
}

bool canGoPrevious() {
    return otherEntry();
}

LoopStatus loopStatus() {
    if (loopSongOption) return LoopStatus::Track;
    if (loopListOption) return LoopStatus::Playlist;
    return LoopStatus::None;
}

std::uint32_t seekCount() {
    return seekSerial;
}

void play() {
    switch (playbackStatus()) {
    case PlaybackStatus::Playing:
        return;
    case PlaybackStatus::Paused:
        command(CMD_RESUME);
        return;
    case PlaybackStatus::Stopped:
        command(CMD_START);
        return;
    }
}

void pause() {
    if (playbackStatus() == PlaybackStatus::Playing) command(CMD_STOP);
}

void playPause() {
    if (playbackStatus() == PlaybackStatus::Playing)
        pause();
    else
        play();
}

void stop() {
    const SongHeader* song = loaded();
    if (!song || !takesRequests()) return;
    command(CMD_STOP);
    // Back to the beginning, shown so (the label may still show where an
    // earlier play ended).
    seekToTick(*song, 0);
}

void next() {
    if (otherEntry()) command(CMD_NEXT, 1);
}

void previous() {
    if (otherEntry()) command(CMD_BACK);
}

void seekBy(std::int64_t offsetUs) {
    const SongHeader* song = loaded();
    if (!song || !takesRequests()) return;
    const std::int64_t target = positionMicroseconds() + offsetUs;
    if (target > lengthMicroseconds()) {
        next();
        return;
    }
    seekToTick(*song, tickOfUs(*song, std::max<std::int64_t>(target, 0)));
}

bool setPosition(const std::string& id, std::int64_t positionUs) {
    const SongHeader* song = loaded();
    if (!song || !takesRequests() || id != trackId() || positionUs < 0 ||
        positionUs > lengthMicroseconds())
        return false;
    seekToTick(*song, tickOfUs(*song, positionUs));
    return true;
}

bool openPath(const std::string& path) {
    if (!takesRequests() || !songFileExists(path.c_str())) return false;
    // The song list's one intake, as for a drop: the song (or the list's
    // first song) plays.
    return takeInPaths(mainWindow, {path}, true);
}

void setLoopStatus(LoopStatus status) {
    const bool song = status == LoopStatus::Track;
    const bool list = status == LoopStatus::Playlist;
    // Each toggle clears the other; the one that is to end is toggled off.
    if (song != (loopSongOption != 0)) command(CMD_LOOP_SONG);
    if (list != (loopListOption != 0)) command(CMD_LOOP_LIST);
}

void raise() {
    if (!mainWindow || !IsWindow(mainWindow)) return;
    if (IsIconic(mainWindow)) ShowWindow(mainWindow, SW_RESTORE);
    SetActiveWindow(mainWindow);
}

void quit() {
    if (takesRequests()) PostMessage(mainWindow, WM_COMMAND, CMD_EXIT, 0);
}

} // namespace desktop
