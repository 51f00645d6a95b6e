// Bringing a Standard MIDI File into memory: the file buffer, the file read,
// the header check and the track table.
#pragma once

#include "shared/records.h"

// Length of the file in bytes, 0 when it cannot be opened (or is empty).
DWORD fileLengthOf(const char* path);

// Makes a zero-filled file buffer for the file at `path` (replacing the old
// one) and points the byte reader at it. 1 when made; 0 for a missing,
// unreadable or empty file (no message) or when out of memory.
int makeFileBuffer(const char* path);

// Steps of makeFileBuffer after the length is known: frees the old buffer,
// allocates `length` zero-filled bytes, sets the reader bounds and shows the
// length. Also used to load a song image that is already in memory.
int allocFileBuffer(DWORD length);

// Reads the file into `buffer` (made for songHeader->fileLength bytes) in
// pieces of at most 32000 bytes. Returns the count to be read, 0 when the
// file cannot be opened.
DWORD readSongFile(const char* path, BYTE* buffer);

// First offset from `start` below `limit` where the bytes of `pattern` stand
// wholly inside the `size` bytes of `buffer`; -1 when there is none or the
// pattern is empty.
LONG findInBuffer(const char* pattern, const BYTE* buffer, DWORD size, DWORD start, DWORD limit);

// Checks the header of the loaded file and builds the track table. Returns
// the format (0 or 1), -2 when the user accepted a damaged track list, -1
// when the file is not usable. `path` is used only in messages.
int ReadHeader(const char* path);
