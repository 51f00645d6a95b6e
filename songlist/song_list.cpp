#include "songlist/song_list.h"

#include "platform/kernel/profile.h"
#include "song/song_header.h"
#include "songlist/file_selection.h"
#include "songlist/intake.h"
#include "songlist/load_song.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

char* fileNameBuffer = nullptr;
std::string songListPath;
std::string listDir;
WORD songDelay = 0;
WORD autoStartOption = 0;

namespace {

constexpr UINT kSecondMs = 1000;
constexpr UINT kRetryMs = 200;

LRESULT selectedIndex() {
    return SendMessage(songList, LB_GETCURSEL, 0, 0);
}

LRESULT entryCount() {
    const LRESULT count = SendMessage(songList, LB_GETCOUNT, 0, 0);
    return count < 0 ? 0 : count;
}

void select(LRESULT index) {
    SendMessage(songList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// What the title tells with the song that Next or Back loads: the entries
// stepped over on the way, whose files are not there.
std::string steppedOver;

// The title names the loaded song and `notice`.
void showNotice(const std::string& notice) {
    ShowSongTitle(mainWindow, loadedSongPath.c_str(), notice);
}

// "not found: PATH" for the first of `paths`, and how many more.
std::string notFound(const std::vector<std::string>& paths) {
    if (paths.empty()) return "";
    std::string text = "not found: " + escapedPath(paths.front());
    if (paths.size() > 1) text += " and " + std::to_string(paths.size() - 1) + " more";
    return text;
}

// From entry `start` on, `step` by `step` (wrapping round), the first
// entry that can be played: the loaded song's, or one whose file is there.
// The others on the way go to `skipped`. -1 when there is none.
LRESULT playableFrom(LRESULT start, LRESULT step, std::vector<std::string>* skipped) {
    const LRESULT count = entryCount();
    for (LRESULT n = 0; n < count; ++n) {
        const LRESULT index = ((start + n * step) % count + count) % count;
        const std::string path = songAt(songList, index);
        if (path == loadedSongPath || songFileExists(path.c_str())) return index;
        skipped->push_back(path);
    }
    return -1;
}

// Selects the playable entry from `start` on in steps of `step`; false
// when there is none (the title says so; a song that has played to its end
// stops, so that nothing waits for a next song that cannot come).
bool selectPlayable(LRESULT start, LRESULT step) {
    std::vector<std::string> skipped;
    const LRESULT index = playableFrom(start, step, &skipped);
    if (index < 0) {
        if (songHeader && songHeader->eventList &&
            loadShared(songHeader->eventIndex) > songHeader->lastEventIndex)
            StopPlayback();
        showNotice("no song of the list can be found");
        return false;
    }
    steppedOver = notFound(skipped);
    select(index);
    return true;
}

} // namespace

std::string songAt(HWND list, LRESULT index) {
    const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (index < 0 || length < 0) return "";
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

int FindSong(HWND list, const char* path) {
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (songAt(list, i) == path) {
            SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return static_cast<int>(i);
        }
    }
    return -1;
}

int appendSong(HWND list, const char* path) {
    SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(path));
    const LRESULT last = SendMessage(list, LB_GETCOUNT, 0, 0) - 1;
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(last), 0);
    return static_cast<int>(last);
}

std::string absolutePath(const std::string& path, const std::string& base) {
    std::error_code error;
    std::filesystem::path full(path);
    if (full.is_relative() && !base.empty()) full = std::filesystem::path(base) / full;
    const std::filesystem::path absolute = std::filesystem::absolute(full, error);
    if (error) return path;
    std::filesystem::path clean;
    for (const std::filesystem::path& part : absolute)
        if (part != "." && !part.empty()) clean /= part;
    return clean.string();
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    std::string directory = path.substr(0, slash);
    // "a//b.mid": the separator run belongs to the separator.
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

bool HasExtension(const char* path, const char* extension) {
    if (!path || !extension) return false;
    const std::string_view p(path);
    const std::string_view name =
        p.substr(p.rfind('/') == std::string_view::npos ? 0 : p.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    const std::string_view own =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    const std::string_view wanted(extension);
    if (own.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < own.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(own[i]) != lower(wanted[i])) return false;
    }
    return true;
}

const char* notASongFile(const char* path) {
    struct stat st {};
    if (!path || !*path) return "there is no name";
    if (stat(path, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (access(path, R_OK) != 0) return std::strerror(errno);
    return nullptr;
}

bool songFileExists(const char* path) {
    return notASongFile(path) == nullptr;
}

void rememberListFolder(const std::string& path) {
    const std::string folder = DirectoryOf(absolutePath(path));
    if (folder == listDir) return;
    listDir = folder;
    WritePrivateProfileString("Config", "LastListPath", listDir.c_str(), profilePath.c_str());
}

const std::string& listFolder() {
    if (listDir.empty()) {
        char folder[4096] = {};
        GetPrivateProfileString("Config", "LastListPath", workDir.c_str(), folder, sizeof folder,
                                profilePath.c_str());
        listDir = folder;
    }
    return listDir;
}

int loadSongPath(HWND hwnd, const std::string& path) {
    if (!fileNameBuffer || path.size() >= kListBufferSize) return loadSong(hwnd, path.c_str());
    std::fill_n(fileNameBuffer, kListBufferSize, '\0');
    path.copy(fileNameBuffer, path.size());
    return loadSong(hwnd, fileNameBuffer);
}

void PlaySelectedSong(LPARAM lParam) {
    if (lParam != 0 && HIWORD(static_cast<std::uintptr_t>(lParam)) != LBN_SELCHANGE) return;
    const std::string text = songAt(songList, selectedIndex());
    const int wasPlaying = StopPlayback();
    // The song actually loaded: after a Yes to damaged tracks currentSongPath
    // still names the one before it.
    if (text != loadedSongPath) {
        if (songFileExists(text.c_str()))
            loadSongPath(mainWindow, text);
        else if (!text.empty())
            steppedOver = notFound({text});
    }
    if (!steppedOver.empty()) {
        showNotice(steppedOver);
        steppedOver.clear();
    }
    if (wasPlaying == 1 || autoStartOption) ResumePlayback();
}

void playEntry(HWND hwnd, LRESULT index) {
    if (delayPending) {
        delayPending = 0;
        KillTimer(hwnd, TIMER_SONG_DELAY);
    }
    select(index);
    SendMessage(hwnd, WM_COMMAND, ID_SONG_LIST, 0);
}

void NextSong(LPARAM lParam) {
    if (songDelay > 1 && lParam == 0) {
        delayPending = 1;
        SetTimer(mainWindow, TIMER_SONG_DELAY, (songDelay - 1u) * kSecondMs, nullptr);
    } else if (lParam != 0 && delayPending) {
        // Any request of the user or the program ends a wait, whatever the
        // delay is now.
        delayPending = 0;
        KillTimer(mainWindow, TIMER_SONG_DELAY);
    }
    if (delayPending) return;
    // No selection (-1) gives the first.
    if (selectPlayable(selectedIndex() + 1, 1))
        PostMessage(mainWindow, WM_COMMAND, ID_SONG_LIST, 0);
}

void PreviousSong() {
    // No selection (-1) gives the last, as the first does.
    const LRESULT selected = selectedIndex();
    if (selectPlayable(selected < 0 ? -1 : selected - 1, -1))
        SendMessage(mainWindow, WM_COMMAND, ID_SONG_LIST, 0);
}

void songDelayElapsed(HWND hwnd) {
    delayPending = 0;
    if (PostMessage(hwnd, WM_COMMAND, CMD_NEXT, 1))
        KillTimer(hwnd, TIMER_SONG_DELAY);
    else
        SetTimer(hwnd, TIMER_SONG_DELAY, kRetryMs, nullptr);
}

void ClearSong() {
    const LRESULT selected = selectedIndex();
    if (selected >= 0) SendMessage(songList, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    select(-1);
}

void ClearAllSongs() {
    SendMessage(songList, LB_RESETCONTENT, 0, 0);
}

void ClearAllSongsExcept() {
    const LRESULT selected = selectedIndex();
    for (LRESULT i = 0; i < selected; ++i)
        SendMessage(songList, LB_DELETESTRING, 0, 0);
    while (entryCount() > 1)
        SendMessage(songList, LB_DELETESTRING, 1, 0);
    select(0);
}
