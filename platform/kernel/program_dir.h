// The program directory and where the program keeps its profile.
#pragma once

#include <string>

namespace platform {

// The program directory of the running executable (ProgramDirectoryOf).
std::string ProgramDirectory();

// The program directory as the window program finds it at start: WIN.INI's
// `WDir` (section RurIzevid) when it names this program's directory, else
// ProgramDirectory(), which is then written there as `WDir`. A `WDir` that
// names another copy of the program, an older place or no program at all
// counts as wrong: each copy keeps its own data files and profile.
std::string FindProgramDirectory();

// True when `dir` is the program directory of the running executable (the
// folder that holds it, or its installed data folder), by any spelling.
bool HoldsThisProgram(const std::string& dir);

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
