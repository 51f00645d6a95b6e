// The program's entry: the window class, the main window, the message loop
// and the way out.
#pragma once

#include "platform/gdi/gdi.h"

#include <string>
#include <vector>

// What the command line asks for.
struct CommandLine {
    std::vector<std::string> songs; // absolute paths; the first is the start song
    std::string dumpWindowsPath;    // --dump-windows FILE, absolute; empty: none
    // The desktop entry's actions for the running copy: "play-stop", "next".
    std::vector<std::string> requests;
};

// Parses the arguments; relative paths (songs and the dump file) are taken
// relative to `startDir`. Returns false with `error` set for a bad command line.
bool parseCommandLine(int argc, char** argv, const std::string& startDir, CommandLine* out,
                      std::string* error);

// From now on the first failed write of a profile in this run is told to
// the user (a message box naming the file and the reason).
void watchProfileWrites();
// Sets the steps the lower layers call upward, once at start-up: song loading
// hands each song to playback, the transport has the track table drawn again
// after the tracks' ports changed, and the track view shows the patch names.
// Message boxes and the tempo text are the window's own (the steps' default).
void connectLayers();

// The devices as the profile's section Devices sets them; each open of the
// recorder is a new recording in a new file.
void configureDevices();

// workDir is the program directory (FindProgramDirectory, which keeps
// WIN.INI's WDir up to date); profilePath is quarn.ini there while
// that folder can be written, else in the user's configuration folder. The
// devices are configured from that profile (configureDevices).
void findProgramDirectory();

// Registers the window class (once), creates the main window at the saved
// placement, extends its system menu, puts the command line's further songs
// into the song list and shows the window. Null when the window could not
// be made (the patch names are missing, for one). workDir and profilePath
// must be set.
HWND openMainWindow(const CommandLine& commandLine, int show);

// Runs the message loop until the quit message, then stops playback and
// closes the ports; returns the quit message's code.
int runMessageLoop();

// Runs the program on `commandLine`'s songs; returns the exit code.
int WinMain(HINSTANCE instance, HINSTANCE previous, const CommandLine& commandLine, int show);
