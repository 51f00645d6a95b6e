#include "songlist/list_file.h"

#include "platform/kernel/replace_file.h"
#include "platform/user/message_box.h"
#include "songlist/song_list.h"
#include "window_state/controls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Two bytes of each line are its CR LF.
constexpr std::size_t kMaxListText = kListBufferSize - 2;

// Reads `size` bytes of `fd` into `buffer`; false on a read error or a file
// that changed its length meanwhile.
bool readExactly(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    char extra = 0;
    return ::read(fd, &extra, 1) == 0;
}

// The list's entries and their indices, for looking up many lines at once.
std::unordered_map<std::string, LRESULT> indexEntries(HWND list) {
    std::unordered_map<std::string, LRESULT> entries;
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        entries.emplace(songAt(list, i), i);
    return entries;
}

} // namespace

void reportFileError(const char* what, const char* path, const std::string& reason) {
    const std::string text = std::string(what) + "\n" + path + "\n" + reason;
    MessageBox(mainWindow, text.c_str(), "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

long ReadListFile(const char* path, char* buffer, std::string* reason) {
    // Without waiting: a FIFO in the file's place is refused, not waited for.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    long length = -1;
    if (::fstat(fd, &st) != 0)
        *reason = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        *reason = "It is not a regular file.";
    else if (st.st_size > static_cast<off_t>(kListBufferSize))
        *reason = "It is longer than 32000 bytes.";
    else if ((errno = 0, !readExactly(fd, buffer, static_cast<std::size_t>(st.st_size))))
        *reason = errno ? std::strerror(errno) : "It changed while it was read.";
    else
        length = static_cast<long>(st.st_size);
    ::close(fd);
    return length;
}

bool WriteTextFile(const char* path, const std::string& text, std::string* reason) {
    const std::string target = platform::ReplacedFile(path);
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *reason = "It is not a regular file.";
        return false;
    }
    if (platform::ReplaceFile(target, text, mode)) return true;
    *reason = std::strerror(errno);
    return false;
}

bool isSongListPath(const char* path) {
    return HasExtension(path, ".sls");
}

int LoadSongList(char* buffer, const char* path) {
    if (!isSongListPath(path)) {
        MessageBox(nullptr, "This is no Song-List File ", "ERROR", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!buffer) return 0;
    std::string reason;
    const long size = ReadListFile(path, buffer, &reason);
    if (size < 0) {
        reportFileError("The Song-List File cannot be read:", path, reason);
        return 0;
    }
    const std::string folder = DirectoryOf(absolutePath(path));
    std::unordered_map<std::string, LRESULT> entries = indexEntries(songList);
    LRESULT found = -1;
    const std::string_view text(buffer, static_cast<std::size_t>(size));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        line = line.substr(0, line.find('\0'));
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line of blanks names no song (it would become the list file's folder).
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        const std::string entry = absolutePath(std::string(line), folder);
        const auto known = entries.find(entry);
        if (known != entries.end()) {
            found = known->second;
            continue;
        }
        const LRESULT index = SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(entry.c_str()));
        if (index >= 0) entries.emplace(entry, index);
    }
    if (found >= 0) SendMessage(songList, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    return 1;
}

int SaveSongList(char* buffer, const char* path) {
    if (!buffer) return 0;
    std::size_t pos = 0;
    const LRESULT count = SendMessage(songList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const std::string entry = songAt(songList, i);
        if (pos + entry.size() > kMaxListText) {
            MessageBox(nullptr, "Song List buffer overflow!", "QUARN", MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        entry.copy(buffer + pos, entry.size());
        pos += entry.size();
        buffer[pos++] = '\r';
        buffer[pos++] = '\n';
    }
    std::string reason;
    if (WriteTextFile(path, std::string(buffer, pos), &reason)) return 1;
    reportFileError("The Song-List File cannot be written:", path, reason);
    return 0;
}
