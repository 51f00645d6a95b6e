/*
 * Keeps the recently opened files in the profile section "Recent", shows them in the File menu,
 * and enters songs in the desktop's recently-used.xbel. rememberOpenedFile drives this: it moves
 * the path to the front, writes the keys, refills the menu and, unless the path is a song list,
 * updates the desktop file. The menu and openRecentSong both number entries by their place in what
 * readRecentSongs returns, so the menu has to be refilled after each change. The XML is edited as
 * text under a folder lock, and content that does not look like such a list is left alone.
 */
#include "app/recent_songs.h"

#include "platform/kernel/profile.h"
#include "platform/kernel/replace_file.h"
#include "platform/user/message_box.h"
#include "songlist/file_selection.h"
#include "songlist/intake.h"
#include "songlist/list_file.h"
#include "songlist/song_list.h"
#include "window_state/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const kSection = "Recent";

std::string keyOf(std::size_t i) {
    return "File" + std::to_string(i + 1);
}

// Writes every key up to kRecentCount, with empty values past the end of the list, so that a
// shortened list leaves no old entries behind; readRecentSongs skips the empty ones.
void writeRecentSongs(const std::vector<std::string>& songs) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (std::size_t i = 0; i < kRecentCount; ++i)
        keys.emplace_back(keyOf(i), i < songs.size() ? songs[i] : std::string());
    platform::WritePrivateProfileKeys(kSection, keys, profilePath.c_str());
}

// File → Recent Songs, or null.
HMENU recentMenu(HWND hwnd) {
    HMENU file = GetSubMenu(GetMenu(hwnd), 0);
    for (int i = 0; file && i < GetMenuItemCount(file); ++i) {
        char text[64] = {};
        GetMenuString(file, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // The submenu is found by its exact text, mnemonic sign included. Changing that caption in
        // the menu without changing it here would make fillRecentMenu do nothing.
        if (std::string(text) == "&Recent Songs") return GetSubMenu(file, i);
    }
    return nullptr;
}

// Menu text: a mnemonic number, the path with its '&' doubled.
std::string entryText(std::size_t i, const std::string& path) {
    // A single '&' in a path would be taken as a mnemonic and vanish. The second entry "/R&B.mid"
    // becomes "&2 /R&&B.mid".
    std::string text = "&" + std::to_string(i + 1) + " ";
    for (char c : path) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

// A file: URI of an absolute path; every byte but the unreserved ones and
// '/' is percent-encoded (so no XML escaping is needed either).
std::string fileUri(const std::string& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// The time is broken down as UTC, which the closing Z states; 0 gives 1970-01-01T00:00:00Z.
std::string isoTime(std::time_t t) {
    char text[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Sets attribute `name` of the start tag [begin, end) of `xml`; false when
// the tag has no such attribute.
bool setAttribute(std::string& xml, std::size_t begin, std::size_t end, const std::string& name,
                  const std::string& value) {
    // The leading space makes the whole attribute name match, not the tail of a longer one.
    const std::string key = " " + name + "=\"";
    const std::size_t at = xml.find(key, begin);
    // The search runs on through the rest of the text, so a hit at or past the tag's end belongs
    // to a later element and must not be changed.
    if (at == std::string::npos || at >= end) return false;
    const std::size_t from = at + key.size();
    const std::size_t to = xml.find('"', from);
    if (to == std::string::npos || to >= end) return false;
    xml.replace(from, to - from, value);
    return true;
}

const char* const kEmptyList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "</xbel>\n";

// The list with `uri` added or marked used at `stamp`; empty when `xml` is
// not a list this can change.
std::string withSong(std::string xml, const std::string& uri, const std::string& stamp) {
    // The last closing tag is where a new entry goes; without it, or without an opening tag, the
    // caller gets an empty string and writes nothing.
    const std::size_t close = xml.rfind("</xbel>");
    if (close == std::string::npos || xml.find("<xbel") == std::string::npos) return "";
    // The closing quote belongs to the search, or "/a.mid" would also find the entry of "/a.midi".
    const std::size_t at = xml.find("<bookmark href=\"" + uri + "\"");
    if (at != std::string::npos) {
        const std::size_t tagEnd = xml.find('>', at);
        if (tagEnd == std::string::npos) return "";
        setAttribute(xml, at, tagEnd, "modified", stamp);
        // The end of the tag is looked up again, because the new "modified" value may differ in
        // length from the old one and shift everything after it.
        setAttribute(xml, at, xml.find('>', at), "visited", stamp);
        return xml;
    }
    const std::string entry =
        "  <bookmark href=\"" + uri + "\" added=\"" + stamp + "\" modified=\"" + stamp +
        "\" visited=\"" + stamp +
        "\">\n"
        "    <info>\n"
        "      <metadata owner=\"http://freedesktop.org\">\n"
        "        <mime:mime-type type=\"audio/midi\"/>\n"
        "        <bookmark:applications>\n"
        "          <bookmark:application name=\"Quarn\" exec=\"&apos;quarn %u&apos;\" "
        "modified=\"" +
        stamp +
        "\" count=\"1\"/>\n"
        "        </bookmark:applications>\n"
        "      </metadata>\n"
        "    </info>\n"
        "  </bookmark>\n";
    xml.insert(close, entry);
    return xml;
}

} // namespace

std::vector<std::string> readRecentSongs(const char* profile) {
    std::vector<std::string> songs;
    for (std::size_t i = 0; i < kRecentCount; ++i) {
        char value[4096] = {};
        GetPrivateProfileString(kSection, keyOf(i).c_str(), "", value, sizeof value, profile);
        // Empty and repeated values are left out, so an entry's index can be lower than its key
        // number suggests: with File2 empty, File3 comes back at index 1.
        if (*value && std::find(songs.begin(), songs.end(), value) == songs.end())
            songs.emplace_back(value);
    }
    return songs;
}

void rememberOpenedFile(const std::string& path) {
    std::vector<std::string> songs = readRecentSongs(profilePath.c_str());
    // Removing the path before putting it in front keeps it from appearing twice, and reopening a
    // listed song pushes none off the end.
    songs.erase(std::remove(songs.begin(), songs.end(), path), songs.end());
    songs.insert(songs.begin(), path);
    if (songs.size() > kRecentCount) songs.resize(kRecentCount);
    writeRecentSongs(songs);
    // Without a main window there is no menu to refill; the profile has been written either way.
    if (mainWindow) fillRecentMenu(mainWindow);
    if (!isSongListPath(path.c_str())) {
        const std::string xbel = recentFilesPath();
        if (!xbel.empty()) addToRecentFiles(xbel, path, std::time(nullptr));
    }
}

void fillRecentMenu(HWND hwnd) {
    HMENU menu = recentMenu(hwnd);
    if (!menu) return;
    // Deletes at position 0 until none is left, since the remaining items move up after each
    // deletion.
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    const std::vector<std::string> songs = readRecentSongs(profilePath.c_str());
    for (std::size_t i = 0; i < songs.size(); ++i)
        AppendMenu(menu, songFileExists(songs[i].c_str()) ? MF_STRING : MF_STRING | MF_GRAYED,
                   CMD_RECENT_FIRST + i, entryText(i, songs[i]).c_str());
}

void openRecentSong(HWND hwnd, UINT index) {
    std::vector<std::string> songs = readRecentSongs(profilePath.c_str());
    // Guards against an index beyond the list as the profile holds it now.
    if (index >= songs.size()) return;
    const std::string path = songs[index];
    // Tested again although missing files are greyed, as a file can disappear after the menu was
    // filled. The entry is then dropped, and profile and menu are updated before the message
    // shows.
    if (!songFileExists(path.c_str())) {
        songs.erase(songs.begin() + index);
        writeRecentSongs(songs);
        fillRecentMenu(hwnd);
        const std::string text = path + " is no longer there; it is taken off the recent songs.";
        MessageBox(hwnd, text.c_str(), "QUARN", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    takeInPaths(hwnd, {path}, true);
}

std::string recentFilesPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried; if that is not absolute either, the
    // empty result makes rememberOpenedFile skip the desktop list.
    if (data && *data == '/') return std::string(data) + "/recently-used.xbel";
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return "";
    return std::string(home) + "/.local/share/recently-used.xbel";
}

bool addToRecentFiles(const std::string& xbel, const std::string& song, std::time_t now) {
    const std::string folder = platform::FolderOf(xbel);
    std::error_code ec;
    // With the error code passed, a failure does not throw; it shows when the folder cannot be
    // opened below.
    std::filesystem::create_directories(folder, ec);
    // The folder is locked and not the list itself, because a rename puts a new file in the list's
    // place and a lock on the old one would no longer cover it.
    const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) return false;
    // Every writer of ours holds the folder's lock from its read to its
    // rename, so none writes over an entry another has just added.
    bool written = false;
    if (flock(lock, LOCK_EX) == 0) {
        std::string xml;
        {
            std::ifstream in(xbel, std::ios::binary);
            if (in) {
                std::ostringstream all;
                all << in.rdbuf();
                xml = all.str();
            }
        }
        // A missing or empty list starts from the bare skeleton, which already has the closing tag
        // that withSong needs.
        if (xml.empty()) xml = kEmptyList;
        const std::string changed = withSong(xml, fileUri(song), isoTime(now));
        // An empty result means the text was not a list this code can change, and the file stays
        // untouched. A written list gets mode 0600, for its owner only.
        written = !changed.empty() && platform::ReplaceFile(xbel, changed, 0600);
        flock(lock, LOCK_UN);
    }
    close(lock);
    return written;
}
