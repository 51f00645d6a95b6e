// Song-list files (".sls"): one path per line. Read with CR LF or LF line
// ends, written with CR LF, at most 32000 bytes.
#pragma once

#include "platform/user/user.h"

#include <string>

// Whether `path` names a song-list file: its name ends in ".sls" (in any
// letter case). Such a path opens as a list wherever songs come in.
bool isSongListPath(const char* path);

// Reads the whole file into `buffer` (kListBufferSize bytes) and returns its
// length; -1 when it is not a regular file that can be read or is longer
// than kListBufferSize bytes, with the reason in `reason`.
long ReadListFile(const char* path, char* buffer, std::string* reason);
// Makes `text` the whole content of `path`, or leaves the old file as it was
// (a new file is written beside it and renamed over it). False when it
// failed, with the reason in `reason`.
bool WriteTextFile(const char* path, const std::string& text, std::string* reason);

// A message box titled "ERROR": `what`, then the file, then the reason.
void reportFileError(const char* what, const char* path, const std::string& reason);

// Adds the entries of the song-list file `path` that are not in the song
// list yet, at its end; an entry already there is selected (the last such
// one stays selected). A relative entry is taken in the list file's folder;
// empty lines and lines of blanks are skipped. Nothing is loaded or
// stopped. Returns 1 when the file was read; 0 when its name does not end in
// ".sls" ("This is no Song-List File ") or it could not be read (a message
// names it and the reason); the list is then unchanged.
int LoadSongList(char* buffer, const char* path);
// Writes the song list to `path`, one entry and CR LF per line; an empty
// list writes an empty file. Entries that would take the file past 32000
// bytes are left out ("Song List buffer overflow!"). Returns 1 when the file
// was written; 0 when it failed (a message names it and the reason; the old
// file is whole).
int SaveSongList(char* buffer, const char* path);
