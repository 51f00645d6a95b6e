#include "songlist/load_song.h"

#include "song/song_blocks.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "songlist/file_selection.h"
#include "songlist/song_list.h"
#include "trackview/track_list.h"
#include "transport/tempo_position.h"
#include "window_state/controls.h"

#include <string>

std::string loadedSongPath;

namespace {

// Set while loadSong loads the previous song again after a failure, so that
// a previous song that fails as well is not followed by another fallback.
bool fallingBack = false;

void showCursor(const char* cursor) {
    SetCursor(LoadCursor(nullptr, cursor));
}

// After a failed header check the track table is the failed file's and the
// event list the previous song's. With no song to fall back on, both go: no
// song is loaded, nothing can be played and the displays say so.
void unloadSong(HWND hwnd) {
    SongHeader& song = *songHeader;
    song.eventList = nullptr;
    releaseBlock(eventListBlock);
    song.lastEventIndex = 0;
    song.eventIndex = 0;
    song.trackTable = nullptr;
    releaseBlock(trackTableBlock);
    song.trackCount = 0;
    song.songLength = 0;
    song.tempoEventCount = 0;
    loadedSongPath.clear();
    ShowSongTitle(hwnd, "");
    SetWindowText(fileLengthText, "");
    ResetBarBeat();
    RefreshTrackList();
}

// The header check refused `path`: drop its song list entry when it is the
// selected one, then load the previous song again (at most once, and not
// when it is this very file).
void fallBack(HWND hwnd, const std::string& path) {
    const LRESULT index = SendMessage(songList, LB_GETCURSEL, 0, 0);
    if (index >= 0 && songAt(songList, index) == path)
        SendMessage(songList, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    if (index >= 0) SendMessage(songList, LB_SETCURSEL, index, 0);

    bool reloaded = false;
    if (!fallingBack && !currentSongPath.empty() && currentSongPath != path) {
        const std::string previous = currentSongPath;
        fallingBack = true;
        reloaded = loadSong(hwnd, previous.c_str()) == 0;
        fallingBack = false;
    }
    if (!reloaded) unloadSong(hwnd);
}

// The song list's steps around the song load.
struct ListLoad {
    HWND hwnd;
    std::string path;
    bool listed = false;

    static ListLoad& of(void* context) { return *static_cast<ListLoad*>(context); }
    static void reading(void* context) {
        showCursor(IDC_WAIT);
        ListLoad& load = of(context);
        load.listed = FindSong(songList, load.path.c_str()) >= 0;
    }
    static void unread(void*) { showCursor(IDC_ARROW); }
    static void refused(void* context) {
        showCursor(IDC_ARROW);
        fallBack(of(context).hwnd, of(context).path);
    }
    static void accepted(void* context, int header) {
        const ListLoad& load = of(context);
        loadedSongPath = load.path;
        ShowSongTitle(load.hwnd, load.path.c_str());
        EnableMenuItem(GetMenu(load.hwnd), CMD_SAVE_LIST_AS, MF_BYCOMMAND | MF_ENABLED);
        songDir = DirectoryOf(load.path);
        // A song accepted with damaged tracks is not one to fall back on.
        if (header != -2) currentSongPath = load.path;
        if (!load.listed) appendSong(songList, load.path.c_str());
        tellOpenedFile(load.path);
    }
    // The one track table refresh of a load, after the event list.
    static void built(void*) {
        ResetBarBeat();
        RefreshTrackList();
        showCursor(IDC_ARROW);
    }
};

} // namespace

namespace {
void (*openedFileStep)(const std::string& path) = nullptr;
} // namespace

void setOpenedFileStep(void (*step)(const std::string& path)) {
    openedFileStep = step;
}

void tellOpenedFile(const std::string& path) {
    if (openedFileStep) openedFileStep(path);
}

int loadSong(HWND hwnd, const char* requested) {
    if (!requested || !*requested) return -1;
    ListLoad load{hwnd, absolutePath(requested)};
    bindSongHeader();
    ChangeToSongDirectory(load.path.c_str());
    const SongLoadSteps steps{.context = &load,
                              .reading = &ListLoad::reading,
                              .unread = &ListLoad::unread,
                              .refused = &ListLoad::refused,
                              .accepted = &ListLoad::accepted,
                              .built = &ListLoad::built};
    const SongFileLoad result = loadSongWith(hwnd, load.path.c_str(), steps);
    return result.headerRead && result.headerResult != -1 ? 0 : -1;
}
