// The main window's own state: the variables of the start-up and of the
// layout that only the window program uses. The handles and paths that the
// transport, the views and the song list update are in
// window_state/controls.h.
#pragma once

#include "platform/user/user.h"
#include "window_state/command_ids.h"

#include <string>

// Start-up.
extern HINSTANCE appInstance;
extern HWND splashWindow;
extern short windowX, windowY, windowWidth, windowHeight;
extern short screenWidth, screenHeight;
extern WORD autoLoadOption, showPatchChangesOption;
// The songs of the command line after the first, appended to the song list
// once the window exists; and the first, the start song.
extern std::string startSongPath;

// Layout.
extern short lineHeight;
extern short maxCharWidth;
extern short trackTableWidth, trackTableHeight, trackRows;
extern short songListLeft, songListTop, songListWidth, songListHeight, songRows;
extern short cellTop, activityBottom;
extern RECT windowRect;
extern short firstVisibleRow;
extern short splitterHover, splitterDragging;
extern short animationFrame;

extern HFONT textFont;
extern HFONT boldFont;

// Controls of the main window that only the window itself updates.
extern HWND headerText;
extern HWND loadButton;
extern HWND loadListButton;
extern HWND nextButton;
extern HWND backButton;

// Where --dump-windows writes the window tree when the main window closes;
// empty: nothing is written.
extern std::string dumpWindowsPath;
