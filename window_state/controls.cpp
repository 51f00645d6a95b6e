/*
 * Defines the shared paths and control handles once for the whole program. They start empty or
 * null, so code that runs before the window exists can test them.
 */
#include "window_state/controls.h"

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
HWND volumeScroll = nullptr;
HWND volumeText = nullptr;
HWND panScroll = nullptr;
HWND panText = nullptr;
HWND channelCombo = nullptr;
HWND portCombo = nullptr;
HWND patchCombo = nullptr;
RECT activityRect{};
