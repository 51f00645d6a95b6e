/*
 * Defines the program-wide paths, window handles and activity rectangle, which start out empty,
 * null or zero until other code fills them.
 */
#include "transport/program_state.h"

std::string workDir;
std::string profilePath;
std::string currentSongPath;

HWND mainWindow = nullptr;
HWND startButton = nullptr;
HWND resumeButton = nullptr;
HWND tempoScroll = nullptr;
HWND tempoText = nullptr;
HWND positionScroll = nullptr;
HWND positionText = nullptr;
HWND fileLengthText = nullptr;
HWND trackList = nullptr;
HWND songList = nullptr;
RECT activityRect{};
