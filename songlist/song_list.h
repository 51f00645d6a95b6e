// The song list (the play list of the main window): a list box whose entries
// are song paths and whose selection is the current entry, and the small path
// operations around it.
#pragma once

#include "platform/user/user.h"

#include <string>

// The index of the first entry of `list` that equals `path` (paths compare
// exactly), after selecting it; -1 when there is none (the selection stays).
int FindSong(HWND list, const char* path);

// Appends `path` at the end of `list` and selects it; returns its index.
int appendSong(HWND list, const char* path);

// The directory of `path` without a trailing '/': "/midi/a.mid" gives
// "/midi", a file in the root "/", a bare file name "".
std::string DirectoryOf(const std::string& path);
