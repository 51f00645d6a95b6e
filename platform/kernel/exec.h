// WinExec: starts a program from a command line without a shell. The line is
// split into words at blanks; double quotes group a word (a path with blanks)
// and a backslash in quotes keeps the next '"' or '\'. A first word without a
// '/' is looked up in PATH.
#pragma once

#include "platform/win_types.h"

#include <string>
#include <vector>

// Greater than 31 when the program started; else 2 (no such file), 5 (not
// allowed to run it) or 11 (it could not be started). The started program
// runs on by itself (in a session of its own); its end is collected.
UINT WinExec(const char* commandLine, UINT show);

namespace platform {

// The words of a command line as WinExec reads them.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// A word that SplitCommandLine gives back as it is: quoted, with '"' and '\'
// escaped.
std::string QuoteWord(const std::string& word);
// Why the calling thread's last WinExec failed (empty after a success).
std::string LastExecError();

} // namespace platform
