/*
 * Defines the main window's start-up and layout variables once for the files that share them. They
 * begin at zero, null or empty, so a size or handle means something only after it has been set.
 */
#include "window_state/window_globals.h"

HINSTANCE appInstance = nullptr;
HWND splashWindow = nullptr;
// A short ends at 32767, so a larger int result loses its value when stored here.
short windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
short screenWidth = 0, screenHeight = 0;
WORD autoLoadOption = 0, showPatchChangesOption = 0;
std::string startSongPath;

short lineHeight = 0;
short maxCharWidth = 0;
short trackTableWidth = 0, trackTableHeight = 0, trackRows = 0;
short songListLeft = 0, songListTop = 0, songListWidth = 0, songListHeight = 0, songRows = 0;
short cellTop = 0, activityBottom = 0;
RECT windowRect{};
short firstVisibleRow = 0;
short splitterHover = 0, splitterDragging = 0;
short animationFrame = 0;

HFONT textFont = nullptr;
HFONT boldFont = nullptr;

HWND headerText = nullptr;
HWND loadButton = nullptr;
HWND loadListButton = nullptr;
HWND nextButton = nullptr;
HWND backButton = nullptr;

std::string dumpWindowsPath;
