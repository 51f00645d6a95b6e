#include "songlist/load_song.h"

#include "song/event_list.h"
#include "song/midi_file.h"
#include "song/song_blocks.h"
#include "song/song_header.h"
#include "song/warning.h"
#include "songlist/file_selection.h"
#include "songlist/song_list.h"
#include "trackview/track_list.h"
#include "transport/program_state.h"
#include "transport/tempo_position.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Set while loadSong loads the previous song again after a failure, so that
// a previous song that fails as well is not followed by another fallback.
bool fallingBack = false;

void showCursor(const char* cursor) {
    SetCursor(LoadCursor(nullptr, cursor));
}

// An absolute path, so that the change of directory does not change which
// file the song list names. "." components and doubled slashes go; ".." stays,
// since through a symbolic link it need not undo the name before it.
std::string absolutePath(const char* path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    std::filesystem::path clean;
    for (const std::filesystem::path& part : absolute)
        if (part != "." && !part.empty()) clean /= part;
    return clean.string();
}

// The text of the song list's selected entry, or empty with no selection.
std::string selectedEntry(LRESULT* index) {
    *index = SendMessage(songList, LB_GETCURSEL, 0, 0);
    if (*index < 0) return "";
    const LRESULT length = SendMessage(songList, LB_GETTEXTLEN, static_cast<WPARAM>(*index), 0);
    if (length < 0) return "";
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(songList, LB_GETTEXT, static_cast<WPARAM>(*index),
                reinterpret_cast<LPARAM>(text.data()));
    return text.data();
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
    ShowSongTitle(hwnd, "");
    SetWindowText(fileLengthText, "");
    ResetBarBeat();
    RefreshTrackList();
}

// The header check refused `path`: drop its song list entry when it is the
// selected one, then load the previous song again (at most once, and not
// when it is this very file).
void fallBack(HWND hwnd, const std::string& path) {
    LRESULT index = -1;
    if (selectedEntry(&index) == path) SendMessage(songList, LB_DELETESTRING, index, 0);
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

} // namespace

int loadSong(HWND hwnd, const char* requested) {
    if (!requested || !*requested) return -1;
    const std::string path = absolutePath(requested);
    bindSongHeader();
    ChangeToSongDirectory(path.c_str());
    if (!makeFileBuffer(path.c_str())) return -1;

    showCursor(IDC_WAIT);
    const bool listed = FindSong(songList, path.c_str()) >= 0;
    songHeader->fileLength = readSongFile(path.c_str(), songHeader->fileBuffer);
    if (songHeader->fileLength == 0) {
        showCursor(IDC_ARROW);
        showWarning("Filesize = 0", "ERROR");
        return -1;
    }

    const int header = ReadHeader(path.c_str());
    if (header == -1) {
        showCursor(IDC_ARROW);
        fallBack(hwnd, path);
        return -1;
    }

    ShowSongTitle(hwnd, path.c_str());
    EnableMenuItem(GetMenu(hwnd), CMD_SAVE_LIST_AS, MF_BYCOMMAND | MF_ENABLED);
    songDir = DirectoryOf(path);
    // A song accepted with damaged tracks is not one to fall back on.
    if (header != -2) currentSongPath = path;
    if (!listed) appendSong(songList, path.c_str());
    buildEventList(hwnd, songHeader);
    ResetBarBeat();
    RefreshTrackList();
    showCursor(IDC_ARROW);
    return 0;
}
