// The program's entry: the window class, the main window, the message loop
// and the way out.
#pragma once

#include "platform/gdi/gdi.h"

#include <string>
#include <vector>

// What the command line asks for.
struct CommandLine {
    std::vector<std::string> songs; // absolute paths; the first is the start song
    std::string dumpWindowsPath;    // --dump-windows FILE
};

// Parses the arguments; relative song paths are taken relative to
// `startDir`. Returns false with `error` set for a bad command line.
bool ParseCommandLine(int argc, char** argv, const std::string& startDir, CommandLine* out,
                      std::string* error);

// Runs the program on `commandLine`'s songs; returns the exit code.
int WinMain(HINSTANCE instance, HINSTANCE previous, const CommandLine& commandLine, int show);
