// Bringing a Standard MIDI File into memory: the file buffer, the file read,
// the header check and the track table.
#pragma once

#include "shared/records.h"

// A song file opened for the load: opened once, read through the same
// handle, closed when it goes. Only a regular file opens; the open never
// waits (a FIFO, a device), and cooperating writers wait while it is open.
class SongFile {
  public:
    explicit SongFile(const char* path);
    ~SongFile();
    SongFile(const SongFile&) = delete;
    SongFile& operator=(const SongFile&) = delete;

    bool isOpen() const { return handle_ != HFILE_ERROR; }
    // The file's length now; 0 when it is not open (also beyond 2 GB).
    DWORD length() const;
    HFILE handle() const { return handle_; }
    void close();

  private:
    HFILE handle_;
};

// Makes a zero-filled file buffer for the open file's length (replacing the
// old one) and points the byte reader at it. 1 when made, also for an empty
// file (which has no buffer, and reads nothing); 0 for a file that did not
// open (no message) or when out of memory.
int makeFileBuffer(const SongFile& file);

// Steps of makeFileBuffer after the length is known: frees the old buffer,
// allocates `length` zero-filled bytes, sets the reader bounds and shows the
// length. Also used to load a song image that is already in memory.
int allocFileBuffer(DWORD length);

// Reads the open file into `buffer` (made for songHeader->fileLength bytes)
// in pieces of at most 32000 bytes. Returns the count read, 0 when there is
// nothing to read.
DWORD readSongFile(const SongFile& file, BYTE* buffer);

// First offset from `start` below `limit` where the bytes of `pattern` stand
// wholly inside the `size` bytes of `buffer`; -1 when there is none or the
// pattern is empty.
LONG findInBuffer(const char* pattern, const BYTE* buffer, DWORD size, DWORD start, DWORD limit);

// Checks the header of the loaded file and builds the track table. Returns
// the format (0 or 1), -2 when the user accepted a damaged track list, -1
// when the file is not usable. `path` is used only in messages.
int ReadHeader(const char* path);
