/*
 * Turns paths into song list entries without duplicates and can start the first one. takeInPaths
 * makes each path absolute, then refuses it, opens it as a list or adds it as a song. Both routes
 * share one SongIntake, whose map mirrors the list box. That map holds indices, so while an intake
 * is in use entries may only be appended at the end.
 */
#include "songlist/intake.h"

#include "songlist/load_song.h"

#include "platform/user/message_box.h"
#include "songlist/list_file.h"
#include "songlist/song_list.h"
#include "window_state/controls.h"

#include <cstdio>

namespace {

// The paths an intake could not take, told in one message.
class Refusals {
  public:
    void add(const std::string& path, const char* reason) {
        if (!text_.empty()) text_ += "\n\n";
        // The reason is copied at once, since notASongFile can return strerror's buffer, which a
        // later call may overwrite.
        text_ += "Cannot load " + escapedPath(path) + ":\n" + reason;
    }
    void tell() const {
        if (!text_.empty()) MessageBox(nullptr, text_.c_str(), "ERROR", MB_OK | MB_ICONEXCLAMATION);
    }

  private:
    std::string text_;
};

// The first of `entries` whose file exists, or -1.
LRESULT firstPlayable(const std::vector<LRESULT>& entries) {
    // Lines that could not become entries stand as -1 and are passed over.
    for (LRESULT index : entries)
        if (index >= 0 && songFileExists(songAt(songList, index).c_str())) return index;
    return -1;
}

} // namespace

const char* unlistablePath(std::string_view path) {
    if (path.find_first_of("\r\n") != std::string_view::npos)
        return "the name holds a line end, which a song-list file cannot keep";
    return nullptr;
}

std::string escapedPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass for a control byte
        // below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Backslash, x, two digits and the NUL: byte 0x1B gives \x1B.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

SongIntake::SongIntake() {
    const LRESULT count = SendMessage(songList, LB_GETCOUNT, 0, 0);
    // When the list already holds a path twice, emplace keeps the lower index.
    for (LRESULT i = 0; i < count; ++i)
        entries_.emplace(songAt(songList, i), i);
}

// `added` is only ever set to true, so the caller clears it before each call.
LRESULT SongIntake::take(const std::string& path, bool* added) {
    if (unlistablePath(path)) return -1;
    const auto known = entries_.find(path);
    if (known != entries_.end()) return known->second;
    const LRESULT index = SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(path.c_str()));
    if (index < 0) return -1;
    // Recorded so that a repeat in the same batch finds it: with three entries, a new path given
    // twice yields index 3 both times.
    entries_.emplace(path, index);
    if (added) *added = true;
    return index;
}

bool openSongListPath(HWND hwnd, const std::string& requested, SongIntake& intake,
                      std::vector<LRESULT>* entries) {
    const std::string path = absolutePath(requested);
    const bool read = LoadSongList(path.c_str(), intake, entries) == 1;
    if (read && songFileExists(path.c_str())) tellOpenedFile(path);
    if (read) {
        songListPath = path;
        EnableMenuItem(GetMenu(hwnd), CMD_SAVE_LIST, MF_BYCOMMAND | MF_ENABLED);
    }
    // Also done for a refused file, so listFolder() then gives that file's folder.
    rememberListFolder(path);
    return read;
}

bool takeInPaths(HWND hwnd, const std::vector<std::string>& paths, bool loadFirst) {
    Refusals refusals;
    SongIntake intake;
    LRESULT first = -1;
    bool taken = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string path = absolutePath(paths[i]);
        LRESULT entry = -1;
        if (const char* reason = unlistablePath(path)) {
            refusals.add(path, reason);
        } else if (isSongListPath(path.c_str())) {
            std::vector<LRESULT> entries;
            if (openSongListPath(hwnd, path, intake, &entries)) {
                entry = firstPlayable(entries);
                taken = true;
            }
        } else if (const char* why = notASongFile(path.c_str())) {
            refusals.add(path, why);
        } else {
            entry = intake.take(path);
            taken = true;
        }
        if (i == 0) first = entry;
    }
    refusals.tell();
    // Comes after the loop because a song that fails to load can be deleted from the list, which
    // would shift the intake's indices.
    if (loadFirst && first >= 0) playEntry(hwnd, first);
    return taken;
}
