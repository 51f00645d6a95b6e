// The song's directory and the main window's title.
#pragma once

#include "platform/user/user.h"

#include <string>

// The directory of the last loaded song: where the song dialog opens.
extern std::string songDir;

// Makes the directory of `path` the current directory. Returns 0 on success
// (also for an empty path or one without a directory, which change nothing),
// else -1.
int ChangeToSongDirectory(const char* path);

// Sets the main window's title to "QUARN - [name]", or "QUARN - [Untitled]"
// for an empty name.
void ShowSongTitle(HWND hwnd, const char* name);
