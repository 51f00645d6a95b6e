// The main window's own state: the variables of the start-up and of the
// layout that only the program uses. The handles and paths that the lower
// layers need live in transport/program_state.h.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

#include <string>

// Command ids of the main window's menu, buttons and controls.
constexpr UINT CMD_EXIT = 11;
constexpr UINT CMD_LOAD_SONGS = 12;
constexpr UINT CMD_LOAD_LIST = 14;
constexpr UINT CMD_SAVE_LIST = 16;
constexpr UINT CMD_SAVE_LIST_AS = 17;
constexpr UINT CMD_CLEAR_SONG = 27;
constexpr UINT CMD_CLEAR_ALL = 28;
constexpr UINT CMD_CLEAR_OTHERS = 29;
constexpr UINT CMD_LOOP_SONG = 31;
constexpr UINT CMD_LOOP_LIST = 32;
constexpr UINT CMD_PORTS = 33;
constexpr UINT CMD_AUTO_START = 35;
constexpr UINT CMD_SEND_CLOCK = 36;
constexpr UINT CMD_SEND_TRANSPORT = 37;
constexpr UINT CMD_SHOW_PATCH_CHANGES = 38;
constexpr UINT CMD_TIMER_SETTINGS = 39;
constexpr UINT CMD_SAVE_OPTIONS = 40;
constexpr UINT CMD_AUTO_LOAD = 42;
constexpr UINT CMD_MIXER_APP = 60;
constexpr UINT CMD_DELAY_SETTINGS = 61;
constexpr UINT CMD_ABOUT = 81;
constexpr UINT CMD_HELP_INDEX = 85;
constexpr UINT CMD_BACK = 151;
constexpr UINT ID_TRACK_LIST = 205;
constexpr UINT ID_SONG_LIST = 206;
constexpr UINT ID_CHANNEL_COMBO = 207;
constexpr UINT ID_PATCH_COMBO = 208;
constexpr UINT ID_PORT_COMBO = 209;

// Start-up.
extern HINSTANCE appInstance;
extern std::string songListPath;
extern std::string listDir;
extern char* fileNameBuffer; // 32000 bytes, zero-filled; null when it could not be had
extern char* songListBuffer;
extern HWND splashWindow;
extern short windowX, windowY, windowWidth, windowHeight;
extern short screenWidth, screenHeight;
extern WORD autoLoadOption, autoStartOption, showPatchChangesOption;
extern WORD songDelay;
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
extern HBITMAP animationBitmaps[4];
extern COLORREF activityColours[12];

// Controls of the main window that only the window itself updates.
extern HWND headerText;
extern HWND loadButton;
extern HWND loadListButton;
extern HWND nextButton;
extern HWND backButton;

// Where --dump-windows writes the window tree when the main window closes;
// empty: nothing is written.
extern std::string dumpWindowsPath;
