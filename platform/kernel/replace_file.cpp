/*
 * Puts new content in place of a file by way of a temporary sibling and a rename. ReplaceFile
 * clears the temporary name, has WriteNewFile fill and sync it through WriteAll, then renames it
 * over the path. It does not follow links itself: a rename onto a symbolic link replaces the link,
 * so a caller that wants to keep it passes the path through ReplacedFile first.
 */
#include "platform/kernel/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A short write is continued: if 4 of 10 bytes went out, the next call starts at offset 4.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The new text in the file `name`, synced. Written unnamed (O_TMPFILE) and
// linked to `name` only when complete, where the filesystem and /proc allow
// it; else written under that name.
bool WriteNewFile(const std::string& folder, const std::string& name, const std::string& data,
                  mode_t mode) {
    auto fill = [&](int fd) {
        // fchmod sets the exact mode, which open would have narrowed by the umask.
        return ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    };
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        bool filled = fill(fd);
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        bool linked = filled && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(),
                                         AT_SYMLINK_FOLLOW) == 0;
        ::close(fd);
        // A filled file that could not be linked falls through to the named way; a failed fill
        // ends here.
        if (!filled || linked) return linked;
    }
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = fill(fd);
    // close comes first so that it runs even after a failed fill.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        const int error = errno;
        ::unlink(name.c_str());
        errno = error;
    }
    return ok;
}

} // namespace

namespace platform {

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // The general case would give an empty string for "/x".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ReplacedFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A dangling link makes realpath return null, and the path itself is returned.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

bool ReplaceFile(const std::string& path, const std::string& data, mode_t mode) {
    const std::string folder = FolderOf(path);
    const std::string tmp = path + ".tmp";
    // Both ways of creating the temporary file fail if its name exists.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return false;
    if (!WriteNewFile(folder, tmp, data, mode)) return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmp.c_str());
        errno = error;
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored, since the new
    // file is already in place.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace platform
