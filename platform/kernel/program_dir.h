// The program directory and where the program keeps its profile.
#pragma once

#include <string>

namespace platform {

// The program directory of the running executable (ProgramDirectoryOf).
std::string ProgramDirectory();

// The program directory of the executable at `executable`: for an installed
// program (PREFIX/bin/NAME beside a PREFIX/share/quarn folder) that data
// folder, else the folder that holds the executable; "." when the path has
// no folder.
std::string ProgramDirectoryOf(const std::string& executable);

// The program's profile quarn.ini: beside the executable in `programDir`
// while that folder is writable (a build tree, a portable copy), else
// $XDG_CONFIG_HOME/quarn/quarn.ini (default ~/.config/quarn), where an
// installed program can write it; that folder is made when missing. An
// installed program's data folder (one ending in share/quarn) always takes
// the second, even when writable.
std::string ProgramProfilePath(const std::string& programDir);

} // namespace platform
