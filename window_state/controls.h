// Program-wide state of the main window: paths and the controls that the
// other subsystems update. Controls are null until the window creates them
// (and stay null in the command-line tools); calls on them then do nothing.
#pragma once

#include "platform/user/user.h"
#include "window_state/command_ids.h"

#include <string>

extern std::string workDir;         // the program directory
extern std::string profilePath;     // workDir + "/quarn.ini"
extern std::string currentSongPath; // the last song loaded without a Yes to damage

extern HWND mainWindow;
extern HWND startButton;
extern HWND resumeButton;
extern HWND tempoScroll;
extern HWND tempoText;
extern HWND positionScroll;
extern HWND positionText;
extern HWND fileLengthText;
extern HWND trackList;
extern HWND songList;
extern HWND volumeScroll;
extern HWND volumeText;
extern HWND panScroll;
extern HWND panText;
extern HWND channelCombo;
extern HWND portCombo;
extern HWND patchCombo;
extern RECT activityRect;

// Timer ids of the main window.
constexpr UINT TIMER_TOP_ROW = 1;
constexpr UINT TIMER_ANIMATION = 2;
constexpr UINT TIMER_SONG_DELAY = 3;
constexpr UINT TIMER_SPLASH = 4;
constexpr UINT TIMER_PORTS_LOADING = 9;
constexpr UINT TIMER_SONG_RESET = 10;
constexpr UINT TIMER_EXPORT = 11;
