/*
 * Maps the old file calls onto POSIX open, read, lseek and close, with the descriptor itself as
 * the handle. Failures come back as HFILE_ERROR, HFILE_IO_ERROR or -1, and negative handles are
 * turned away before any system call.
 */
#include "platform/kernel/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

HFILE _lopen(const char* path, int mode) {
    if (!path) return HFILE_ERROR;
    int flags = O_CLOEXEC;
    // The low two bits choose the access; the unlisted value 3 reads only.
    switch (mode & 0x3) {
    case OF_WRITE:
        flags |= O_WRONLY;
        break;
    case OF_READWRITE:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    int fd = ::open(path, flags);
    if (fd < 0) return HFILE_ERROR;
    struct stat st {};
    // open accepts a directory for reading, so it is rejected here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return HFILE_ERROR;
    }
    if (mode & OF_SHARE_DENY_WRITE) ::flock(fd, LOCK_SH | LOCK_NB);
    return fd;
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    if (file < 0 || !buffer) return HFILE_IO_ERROR;
    UINT done = 0;
    // Short reads are continued until count or end of file. An error after some bytes returns
    // those bytes.
    while (done < count) {
        ssize_t n = ::read(file, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? done : HFILE_IO_ERROR;
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    if (file < 0) return -1;
    int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(file, offset, whence);
    // Positions beyond 0x7FFFFFFF are reported as -1.
    if (r < 0 || r > 0x7FFFFFFF) return -1;
    return static_cast<LONG>(r);
}

HFILE _lclose(HFILE file) {
    if (file < 0) return HFILE_ERROR;
    return ::close(file) == 0 ? 0 : HFILE_ERROR;
}
