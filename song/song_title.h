// The title of the loaded song, for every window and tool that names it.
#pragma once

#include <string>

// As UTF-8, control characters as blanks: the song's first soft-karaoke @T header, else its first
// track name, else the file's name (without folder); empty before the first song and after a load
// that built no event list.
std::string loadedSongTitle();
