// Profile (INI) files. The file is read afresh on every call and every write
// goes to disk at once: the edited text is written to a new file in the same
// folder, synced and renamed over the profile, so a reader sees either the
// old or the new file, never a partial one. Edits touch only the line of the
// key (or the lines of a deleted section); every other line, comments and
// unknown keys included, stays byte for byte as it was.
//
// A write holds an advisory lock (flock) on the profile over its read,
// change and rename, so writers in other processes lose none of each
// other's keys. The new text goes to an unnamed file (O_TMPFILE) that is
// given the name "<profile>.tmp" only for the rename: a writer killed while
// writing leaves nothing behind, and one killed between naming and renaming
// leaves that one file, which the next writer replaces under the lock.
//
// Profiles are opened without waiting: a FIFO, a device or a folder in the
// profile's place reads as empty and is never written.
#include "platform/kernel/profile.h"

#include "platform/kernel/replace_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Files larger than this are not profiles; they read as empty and are not
// rewritten.
constexpr off_t kMaxProfileBytes = 16 * 1024 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One line of the file, as written (without its line end), with what it
// means to the profile.
struct Line {
    enum Kind { Other, Section, Key };
    struct Span {
        std::size_t offset = 0, length = 0;
    };
    std::string text;
    Kind kind = Other;
    Span nameSpan;  // section or key name, trimmed
    Span valueSpan; // key value, trimmed, without enclosing quotes

    std::string_view name() const { return view(nameSpan); }
    std::string_view value() const { return view(valueSpan); }
    std::string_view view(Span s) const {
        return std::string_view(text).substr(s.offset, s.length);
    }
    Span span(std::string_view part) const {
        return {static_cast<std::size_t>(part.data() - text.data()), part.size()};
    }
};

// Opens `path` for reading (with `flags` added, e.g. O_CREAT) without
// blocking on a FIFO or a device; -1, errno set, unless it is a regular file.
int OpenWithoutWaiting(const char* path, int flags) {
    int fd = ::open(path, flags | O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

// The file as a list of lines. Lookups use the first matching section and,
// within it, the first matching key.
class Document {
  public:
    // A missing, unreadable, oversized or irregular file (FIFO, device,
    // folder) reads as an empty document; `readable` tells whether the
    // file was there to read, or missing.
    explicit Document(const std::string& path) {
        int fd = OpenWithoutWaiting(path.c_str(), O_RDONLY);
        if (fd < 0) {
            readable_ = errno == ENOENT;
            return;
        }
        read(fd);
        ::close(fd);
    }
    // The file open at `fd` (left open), read from its start.
    explicit Document(int fd) { read(fd); }

    bool readable() const { return readable_; }
    std::optional<mode_t> mode() const { return mode_; }

    std::optional<std::string_view> value(std::string_view section, std::string_view key) const {
        auto k = findKey(section, key);
        if (!k) return std::nullopt;
        return lines_[*k].value();
    }

    // Returns whether the document changed.
    bool set(std::string_view section, std::string_view key, std::string_view value) {
        if (auto k = findKey(section, key)) {
            // Keep the key as the file spells it.
            std::string text = std::string(lines_[*k].name()) + "=" + std::string(value);
            if (lines_[*k].text == text) return false;
            lines_[*k] = parse(std::move(text));
            return true;
        }
        std::string text = std::string(key) + "=" + std::string(value);
        if (auto s = findSection(section)) {
            std::size_t at = *s + 1;
            for (std::size_t i = at; i < sectionEnd(*s); ++i)
                if (lines_[i].kind == Line::Key) at = i + 1;
            if (at == lines_.size()) endsWithNewline_ = true;
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), parse(std::move(text)));
            return true;
        }
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(parse(""));
        // Appended piece by piece: g++ 12 at -O3 warns falsely about
        // operator+ on a temporary here.
        std::string header;
        header.reserve(section.size() + 2);
        header.append(1, '[').append(section).append(1, ']');
        lines_.push_back(parse(std::move(header)));
        lines_.push_back(parse(std::move(text)));
        endsWithNewline_ = true;
        return true;
    }

    bool removeKey(std::string_view section, std::string_view key) {
        auto k = findKey(section, key);
        if (!k) return false;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*k));
        return true;
    }

    bool removeSection(std::string_view section) {
        auto s = findSection(section);
        if (!s) return false;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*s),
                     lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(*s)));
        return true;
    }

    std::string text() const {
        std::string out;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            out += lines_[i].text;
            if (i + 1 < lines_.size() || endsWithNewline_) out += newline_;
        }
        return out;
    }

  private:
    void read(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxProfileBytes) return;
        mode_ = st.st_mode & 07777;
        std::string data;
        char chunk[8192];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            if (n == 0) break;
            data.append(chunk, static_cast<std::size_t>(n));
            at += n;
            if (data.size() > static_cast<std::size_t>(kMaxProfileBytes)) return;
        }
        readable_ = true;
        split(data);
    }

    void split(const std::string& data) {
        std::size_t pos = 0;
        bool first = true;
        while (pos < data.size()) {
            std::size_t end = data.find('\n', pos);
            std::size_t next = end == std::string::npos ? data.size() : end + 1;
            std::size_t len = (end == std::string::npos ? data.size() : end) - pos;
            bool crlf = len > 0 && data[pos + len - 1] == '\r';
            if (first && end != std::string::npos && crlf) newline_ = "\r\n";
            first = false;
            // A line keeps a carriage return that is not part of the file's
            // line end, so mixed files are written back as they were.
            if (crlf && newline_ == "\r\n") --len;
            lines_.push_back(parse(data.substr(pos, len)));
            pos = next;
        }
        endsWithNewline_ = data.empty() || data.back() == '\n';
    }

    static Line parse(std::string text) {
        Line line;
        line.text = std::move(text);
        std::string_view t = Trim(line.text);
        if (!t.empty() && t.back() == '\r') t = Trim(t.substr(0, t.size() - 1));
        if (t.empty() || t.front() == ';' || t.front() == '#') return line;
        if (t.front() == '[') {
            std::size_t close = t.find(']');
            if (close == std::string_view::npos) return line;
            line.kind = Line::Section;
            line.nameSpan = line.span(Trim(t.substr(1, close - 1)));
            return line;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) return line;
        line.kind = Line::Key;
        line.nameSpan = line.span(Trim(t.substr(0, eq)));
        std::string_view v = Trim(t.substr(eq + 1));
        // A value in matching quotes reads without them.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        line.valueSpan = line.span(v);
        return line;
    }

    std::optional<std::size_t> findSection(std::string_view section) const {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].kind == Line::Section && EqualsNoCase(lines_[i].name(), section))
                return i;
        return std::nullopt;
    }

    std::size_t sectionEnd(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines_.size() && lines_[i].kind != Line::Section)
            ++i;
        return i;
    }

    std::optional<std::size_t> findKey(std::string_view section, std::string_view key) const {
        auto s = findSection(section);
        if (!s) return std::nullopt;
        for (std::size_t i = *s + 1; i < sectionEnd(*s); ++i)
            if (lines_[i].kind == Line::Key && EqualsNoCase(lines_[i].name(), key)) return i;
        return std::nullopt;
    }

    std::vector<Line> lines_;
    std::string newline_ = "\n";
    bool endsWithNewline_ = true;
    bool readable_ = false;
    std::optional<mode_t> mode_;
};

// Serialises the writes of this process (the file lock does not, where
// the filesystem emulates it with per-process locks); held for one call.
std::mutex& WriteMutex() {
    static std::mutex m;
    return m;
}

// How long a write waits for the lock of another writer before it fails.
constexpr auto kLockWait = std::chrono::seconds(10);

// Takes the exclusive lock on `fd`, waiting up to `deadline`. Where the
// filesystem has no such locks, the write goes on without one.
bool WaitForLock(int fd, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = ETIMEDOUT;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
    }
}

// The profile open and locked for one write; closing it releases the lock.
// A missing profile is made (empty) so that there is a file to lock.
class LockedProfile {
  public:
    explicit LockedProfile(std::string path) : path_(std::move(path)) {}
    ~LockedProfile() { release(); }
    LockedProfile(const LockedProfile&) = delete;
    LockedProfile& operator=(const LockedProfile&) = delete;

    // False (errno set) when the file cannot be opened or made, is not a
    // regular file, or another writer holds the lock for too long.
    bool lock() {
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (!open()) return false;
            if (!WaitForLock(fd_, deadline)) {
                release();
                return false;
            }
            // The lock counts only if the file is still the one at the path:
            // while this writer waited, another may have renamed its new
            // file into place (or removed the empty one it had made).
            struct stat held {};
            struct stat current {};
            if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &current) == 0 &&
                held.st_dev == current.st_dev && held.st_ino == current.st_ino)
                return true;
            release();
        }
        errno = EAGAIN;
        return false;
    }

    int fd() const { return fd_; }

    // Removes the empty file that lock() made for a missing profile.
    void discardCreated() {
        if (created_) ::unlink(path_.c_str());
        created_ = false;
    }

  private:
    bool open() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            created_ = false;
            fd_ = OpenWithoutWaiting(path_.c_str(), 0);
            if (fd_ >= 0 || errno != ENOENT) return fd_ >= 0;
            fd_ = OpenWithoutWaiting(path_.c_str(), O_CREAT | O_EXCL);
            if (fd_ >= 0) {
                created_ = true;
                return true;
            }
            if (errno != EEXIST) return false;
            // Made by another writer in the meantime: opened at the next
            // attempt. A dangling symbolic link is refused.
            struct stat st {};
            if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
        }
        errno = EAGAIN;
        return false;
    }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    bool created_ = false;
};

bool HasLineBreak(const char* s) {
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

// Names and values that would change the file's structure are refused.
bool ValidWrite(const char* section, const char* key, const char* value) {
    if (!section || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    std::string_view s = Trim(section);
    if (s.empty() || s.find(']') != std::string_view::npos) return false;
    if (key) {
        std::string_view k = Trim(key);
        if (k.empty() || k.find('=') != std::string_view::npos || k.front() == '[' ||
            k.front() == ';' || k.front() == '#')
            return false;
    }
    return true;
}

int CopyOut(std::string_view text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// Creates the folder and its missing parents, user-only.
bool MakeFolders(const std::string& folder) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

std::atomic<platform::ProfileWriteFailed> writeFailed{nullptr};

// One write under the lock: `edit` changes the document and tells whether
// anything changed. A failed write reaches the handler with its reason.
template <typename Edit> BOOL WriteProfile(const char* file, Edit edit) {
    std::lock_guard lock(WriteMutex());
    std::string path = platform::ReplacedFile(file);
    LockedProfile profile(path);
    // Refused: a missing folder, something else than a regular file, a file
    // that cannot be read, a lock held too long by another writer.
    bool ok = profile.lock();
    if (ok) {
        Document doc(profile.fd());
        ok = doc.readable(); // never replace a file we could not read
        if (!ok) errno = EIO;
        bool changed = ok && edit(doc);
        if (changed) ok = platform::ReplaceFile(path, doc.text(), doc.mode().value_or(0644));
        const int error = errno;
        if (!changed || !ok) profile.discardCreated();
        errno = error;
    }
    if (ok) return TRUE;
    if (platform::ProfileWriteFailed handler = writeFailed.load()) handler(file, errno);
    return FALSE;
}

BOOL RefuseWrite(const char* file) {
    if (platform::ProfileWriteFailed handler = writeFailed.load(); handler && file && *file)
        handler(file, EINVAL);
    return FALSE;
}

} // namespace

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* file) {
    char text[64];
    if (GetPrivateProfileString(section, key, "", text, sizeof text, file) == 0)
        return static_cast<UINT>(defaultValue);
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    UINT value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<UINT>(*p - '0');
    return negative ? 0u - value : value;
}

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int size, const char* file) {
    std::string_view fallback = defaultValue ? defaultValue : "";
    if (!section || !key || !file) return CopyOut(fallback, buffer, size);
    Document doc(file);
    return CopyOut(doc.value(Trim(section), Trim(key)).value_or(fallback), buffer, size);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    if (!file || !*file || !ValidWrite(section, key, value)) return RefuseWrite(file);
    return WriteProfile(file, [&](Document& doc) {
        return !key     ? doc.removeSection(Trim(section))
               : !value ? doc.removeKey(Trim(section), Trim(key))
                        : doc.set(Trim(section), Trim(key), value);
    });
}

int GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                     int size) {
    return GetPrivateProfileString(section, key, defaultValue, buffer, size,
                                   platform::UserProfilePath().c_str());
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
    std::string path = platform::UserProfilePath();
    if (!platform::MakeProfileFolder(path)) return FALSE;
    return WritePrivateProfileString(section, key, value, path.c_str());
}

namespace platform {

BOOL WritePrivateProfileKeys(const char* section,
                             const std::vector<std::pair<std::string, std::string>>& keys,
                             const char* file) {
    if (!file || !*file) return RefuseWrite(file);
    for (const auto& [key, value] : keys)
        if (!ValidWrite(section, key.c_str(), value.c_str())) return RefuseWrite(file);
    if (keys.empty()) return TRUE;
    return WriteProfile(file, [&](Document& doc) {
        bool changed = false;
        for (const auto& [key, value] : keys)
            changed = doc.set(Trim(section), Trim(key), value) || changed;
        return changed;
    });
}

ProfileWriteFailed SetProfileWriteFailedHandler(ProfileWriteFailed handler) {
    return writeFailed.exchange(handler);
}

bool MakeProfileFolder(const std::string& file) {
    if (MakeFolders(platform::FolderOf(file))) return true;
    if (ProfileWriteFailed handler = writeFailed.load()) handler(file.c_str(), errno);
    return false;
}

std::string UserProfilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; otherwise the default applies.
    std::string base = config && config[0] == '/' ? std::string(config) : HomeFolder() + "/.config";
    return base + "/quarn/win.ini";
}

} // namespace platform
