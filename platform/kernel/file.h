// File calls on POSIX descriptors. A bad handle fails the call.
#pragma once

#include "platform/win_types.h"

constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr int OF_SHARE_DENY_WRITE = 0x0020;

constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

constexpr UINT HFILE_IO_ERROR = 0xFFFFFFFFu;

// Opens an existing file. OF_SHARE_DENY_WRITE takes a shared advisory lock,
// so that cooperating writers wait; returns HFILE_ERROR when it cannot open.
HFILE _lopen(const char* path, int mode);
// Reads up to `count` bytes; returns the count read or HFILE_IO_ERROR.
UINT _lread(HFILE file, void* buffer, UINT count);
// Moves the file position; returns the new position or -1.
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);
