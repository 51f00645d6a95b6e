// Profile (INI) files: section and key names ignore case; every write goes to
// disk at once and atomically (temp file + rename), keeping the other lines.
#pragma once

#include "platform/wintypes.h"

#include <string>

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* file);
// Copies the value (or the default) into `buffer`, truncated to size - 1
// characters; returns the number of characters copied.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int size, const char* file);
// Writes a key; a null value deletes the key, a null key deletes the section.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// The user's WIN.INI: $XDG_CONFIG_HOME/quarn/win.ini (default ~/.config/quarn).
int GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                     int size);
BOOL WriteProfileString(const char* section, const char* key, const char* value);

namespace platform {
std::string UserProfilePath();
}
