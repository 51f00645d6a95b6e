// Profile (INI) files: section and key names ignore case; every write goes to
// disk at once and atomically (a new file renamed over the old one), keeping
// every other line byte for byte. Writes lock the file (flock) over their
// read, change and rename, so writers in several processes lose no update,
// and a writer killed at any point leaves no temporary files that pile up.
// A missing or unreadable file, or anything else than a regular file (a
// FIFO, a device, a folder), reads as empty without waiting; a relative path
// is taken relative to the current directory. Lines starting with ';' or '#'
// are comments; a value in matching quotes reads without them. Where a
// section or key appears twice, the first one counts.
#pragma once

#include "platform/win_types.h"

#include <string>
#include <utility>
#include <vector>

// The leading decimal digits of the value, after an optional sign ("12abc"
// is 12, "abc" is 0); the default when the key is missing or empty.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
// Copies the value (or the default; a null default is "") into `buffer`,
// truncated to size - 1 characters; returns the number of characters copied.
// A null section or key gives the default (there is no listing of names).
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int size, const char* file);
// Writes a key; a null value deletes the key, a null key deletes the section.
// An existing key keeps its place and spelling; a new key goes after the last
// key of its section, a new section at the end. Refused (FALSE, file
// untouched): names or values with line breaks, an empty or "]"-containing
// section, an empty key or one containing "=", a file that exists but cannot
// be read or is not a regular file, a folder that does not exist, a lock that
// another writer holds for more than 10 seconds.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// The user's WIN.INI: $XDG_CONFIG_HOME/quarn/win.ini (default ~/.config/quarn;
// a relative XDG_CONFIG_HOME is ignored). A write creates the folder (0700).
int GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                     int size);
BOOL WriteProfileString(const char* section, const char* key, const char* value);

namespace platform {
std::string UserProfilePath();

// Writes several keys of one section as one change of the file (each key as
// WritePrivateProfileString would); all are refused when one is.
BOOL WritePrivateProfileKeys(const char* section,
                             const std::vector<std::pair<std::string, std::string>>& keys,
                             const char* file);

// Called on the writing thread with the file and the reason (an errno value)
// whenever a profile write fails. Returns the previous handler.
using ProfileWriteFailed = void (*)(const char* file, int error);
ProfileWriteFailed SetProfileWriteFailedHandler(ProfileWriteFailed handler);

// Creates the folder that is to hold the profile `file`, with its missing
// parents (user-only). False, told to the handler, when that fails.
bool MakeProfileFolder(const std::string& file);
} // namespace platform
