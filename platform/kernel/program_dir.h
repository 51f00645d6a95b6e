// The program directory and where the program keeps its profile.
#pragma once

#include <string>

namespace platform {

// The folder that holds the running executable; "." when it cannot be told.
std::string ProgramDirectory();

// The program's profile quarn.ini: beside the executable in `programDir`
// while that folder is writable (a build tree, a portable copy), else
// $XDG_CONFIG_HOME/quarn/quarn.ini (default ~/.config/quarn), where an
// installed program can write it; that folder is made when missing.
std::string ProgramProfilePath(const std::string& programDir);

} // namespace platform
