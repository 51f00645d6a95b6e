#include "songlist/list_file.h"

#include "platform/kernel/replace_file.h"
#include "platform/user/message_box.h"
#include "songlist/intake.h"
#include "songlist/song_list.h"
#include "window_state/controls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// How a list file spelt an entry it named by a relative path, so that Save
// writes it relative again: the list file's folder and the line.
struct Spelling {
    std::string folder;
    std::string line;
};
// By the entry's absolute path; only entries read as relative paths.
std::unordered_map<std::string, Spelling> spellings;

// Reads `size` bytes of `fd` into `text`; false on a read error or a file
// that changed its length meanwhile.
bool readExactly(int fd, std::string* text, std::size_t size) {
    text->assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, text->data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    char extra = 0;
    return ::read(fd, &extra, 1) == 0;
}

// The line that names `entry` in a list file in `folder`: as a list file
// there spelt it, else the absolute path (which reads back as the very same
// entry from any folder).
std::string lineFor(const std::string& entry, const std::string& folder) {
    const auto spelt = spellings.find(entry);
    return spelt != spellings.end() && spelt->second.folder == folder ? spelt->second.line : entry;
}

} // namespace

void reportFileError(const char* what, const char* path, const std::string& reason) {
    const std::string text = std::string(what) + "\n" + path + "\n" + reason;
    MessageBox(mainWindow, text.c_str(), "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

bool ReadListFile(const char* path, std::string* text, std::string* reason) {
    // Without waiting: a FIFO in the file's place is refused, not waited for.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool read = false;
    if (::fstat(fd, &st) != 0)
        *reason = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        *reason = "It is not a regular file.";
    else if (static_cast<std::uintmax_t>(st.st_size) > kMaxListFileBytes)
        *reason = "It is longer than 16 MiB.";
    else if ((errno = 0, !readExactly(fd, text, static_cast<std::size_t>(st.st_size))))
        *reason = errno ? std::strerror(errno) : "It changed while it was read.";
    else
        read = true;
    ::close(fd);
    return read;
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

std::vector<std::string_view> ListFileLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // A line of blanks would name the list file's folder; one with a NUL
        // names no file at all.
        if (line.find_first_not_of(" \t") == std::string_view::npos ||
            line.find('\0') != std::string_view::npos)
            continue;
        lines.push_back(line);
    }
    return lines;
}

int LoadSongList(const char* path, SongIntake& intake, std::vector<LRESULT>* entries) {
    if (!isSongListPath(path)) {
        MessageBox(nullptr, "This is no Song-List File ", "ERROR", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    std::string text, reason;
    if (!ReadListFile(path, &text, &reason)) {
        reportFileError("The Song-List File cannot be read:", path, reason);
        return 0;
    }
    const std::string folder = DirectoryOf(absolutePath(path));
    LRESULT found = -1;
    for (const std::string_view line : ListFileLines(text)) {
        const std::string spelt(line);
        const std::string entry = absolutePath(spelt, folder);
        bool added = false;
        const LRESULT index = intake.take(entry, &added);
        if (entries) entries->push_back(index);
        if (index >= 0 && !added) found = index;
        if (spelt.front() == '/')
            spellings.erase(entry);
        else
            spellings.insert_or_assign(entry, Spelling{folder, spelt});
    }
    if (found >= 0) SendMessage(songList, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    return 1;
}

int SaveSongList(const char* path) {
    const std::string folder = DirectoryOf(absolutePath(path));
    std::string text;
    const LRESULT count = SendMessage(songList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const std::string line = lineFor(songAt(songList, i), folder);
        // Written, it would read back as other entries: nothing is written.
        if (const char* reason = unlistablePath(line)) {
            reportFileError("The Song-List File cannot be written:", path,
                            escapedPath(line) + ": " + reason);
            return 0;
        }
        if (text.size() + line.size() + 2 > kMaxListFileBytes) {
            // A part of the list would pass for all of it: nothing is written.
            MessageBox(nullptr, "Song List buffer overflow!", "QUARN", MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        text += line;
        text += "\r\n";
    }
    std::string reason;
    if (WriteTextFile(path, text, &reason)) return 1;
    reportFileError("The Song-List File cannot be written:", path, reason);
    return 0;
}
