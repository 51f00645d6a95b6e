// Song-list files (".sls"): one path per line. Read with CR LF, LF or CR
// line ends, written with CR LF. A relative entry is taken in the list
// file's folder; saved into that folder again it is written as it was spelt,
// elsewhere as its absolute path.
#pragma once

#include "platform/user/user.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class SongIntake;

// The most a song-list file may hold, read or written: a bound against
// runaway files, far above any real list.
constexpr std::size_t kMaxListFileBytes = std::size_t{16} << 20;

// Whether `path` names a song-list file: its name ends in ".sls" (in any
// letter case). Such a path opens as a list wherever songs come in.
bool isSongListPath(const char* path);

// Reads the whole file into `text`; false when it is not a regular file
// that can be read or is longer than kMaxListFileBytes, with the reason in
// `reason`.
bool ReadListFile(const char* path, std::string* text, std::string* reason);
// Makes `text` the whole content of `path`, or leaves the old file as it was
// (a new file is written beside it and renamed over it). False when it
// failed, with the reason in `reason`.
bool WriteTextFile(const char* path, const std::string& text, std::string* reason);

// The lines of a song-list file that name a file: line ends are CR LF, LF
// or CR; empty lines, lines of blanks and lines holding a NUL are skipped.
std::vector<std::string_view> ListFileLines(std::string_view text);

// A message box titled "ERROR": `what`, then the file, then the reason.
void reportFileError(const char* what, const char* path, const std::string& reason);

// Adds the entries of the song-list file `path` that are not in the song
// list yet through `intake`, at its end; an entry already there is selected
// (the last such one stays selected); the indices of all its entries, in
// file order, go to `entries` when given. A relative entry is taken in the
// list file's folder. Nothing is loaded or stopped. Returns 1 when the file was read; 0 when its
// name does not end in ".sls" ("This is no Song-List File ") or it could not
// be read (a message names it and the reason); the list is then unchanged.
int LoadSongList(const char* path, SongIntake& intake, std::vector<LRESULT>* entries = nullptr);
// Writes the whole song list to `path`, one entry and CR LF per line; an
// empty list writes an empty file. Returns 1 when the file was written; 0
// when it was not (a list past kMaxListFileBytes: "Song List buffer
// overflow!"; an entry that cannot stand on a line, or a failed write: a
// message names it), and the old file is then as it was.
int SaveSongList(const char* path);
