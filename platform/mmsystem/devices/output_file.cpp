// Files written by the devices, and where they go by default.
#include "platform/mmsystem/devices/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::devices {

std::string DefaultOutputPath(const char* stem, const char* extension) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // A value that is unset, relative or not an existing directory falls through to /tmp.
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(runtime) + "/" + stem + extension;
    // /tmp is shared between users, so the user id keeps their files apart: stem "quarn-render"
    // and ".wav" for user 1000 give "/tmp/quarn-render-1000.wav".
    return "/tmp/" + std::string(stem) + "-" + std::to_string(::getuid()) + extension;
}

OutputFile::~OutputFile() {
    close();
}

bool OutputFile::open(const std::string& path, bool noFollow) {
    // Reopening without this would leak the earlier descriptor.
    close();
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    path_ = path;
    fd_ = ::open(path.c_str(), flags, 0644);
    size_ = 0;
    good_ = fd_ >= 0;
    error_ = good_ ? 0 : errno;
    return good_;
}

bool OutputFile::openNew(const std::string& path, bool noFollow) {
    close();
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    // The number goes before the extension (a dot after the last slash).
    const std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // No extension counts when the dot belongs to a directory ("/a.b/take") or starts the name
    // ("/a/.mid"); the number then goes at the very end.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = path.size();
    constexpr int kMaxNumber = 9999;
    for (int n = 1; n <= kMaxNumber; ++n) {
        path_ = n == 1 ? path : path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
        fd_ = ::open(path_.c_str(), flags, 0644);
        // O_EXCL checks and creates in one step, so a name taken meanwhile also gives EEXIST.
        // Other errors would not go away with another number, so they end the search.
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    size_ = 0;
    good_ = fd_ >= 0;
    error_ = good_ ? 0 : errno;
    return good_;
}

namespace {
// 0, or the errno value of the failure (a write that wrote nothing: no room).
int WriteFully(int fd, const unsigned char* data, std::size_t length, off_t offset) {
    while (length > 0) {
        ssize_t n = ::pwrite(fd, data, length, offset);
        // A signal came before anything was written; the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        // pwrite may write only part, so the loop goes on with the rest.
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}
} // namespace

bool OutputFile::append(const void* data, std::size_t length) {
    // size_ grows only after a full write, so it never counts bytes of a failed one.
    if (!writeAt(size_, data, length)) return false;
    size_ += length;
    return true;
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t length) {
    // Once good_ is false this returns early, which keeps error_ at the first failure's reason.
    if (fd_ < 0 || !good_) return false;
    error_ = WriteFully(fd_, static_cast<const unsigned char*>(data), length,
                        static_cast<off_t>(offset));
    good_ = error_ == 0;
    return good_;
}

bool OutputFile::repair(std::uint64_t offset, const void* data, std::size_t length,
                        std::uint64_t end) {
    // good_ is neither checked nor changed, so append and writeAt stay refused after a repair.
    if (fd_ < 0) return false;
    return WriteFully(fd_, static_cast<const unsigned char*>(data), length,
                      static_cast<off_t>(offset)) == 0 &&
           ::ftruncate(fd_, static_cast<off_t>(end)) == 0;
}

void OutputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close, such as the destructor's, do nothing; path, size and error stay
    // readable.
    fd_ = -1;
}

// Lowest byte first: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00.
void PutLE(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Highest of the kept bytes first: 500000 (0x07A120) in 3 bytes gives 07 A1 20.
void PutBE(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

} // namespace platform::devices
