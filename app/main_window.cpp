/*
 * Builds the main window, routes its messages and takes it down again. Creation runs in a fixed
 * order: patch names, ports, font metrics, layout, controls, options and last the start song,
 * since later steps use what earlier ones set. The state lives in globals shared with the other
 * modules: control handles, fonts, sizes and the profile path. The window procedure keeps little
 * logic of its own and hands commands, timers, scrolling, painting and splitter moves to functions
 * elsewhere. Destruction saves the placement and the last song, frees the bitmaps and fonts, and
 * ends the message loop.
 */
#include "app/main_window.h"

#include "app/commands.h"
#include "app/handoff.h"
#include "app/info_dialogs.h"
#include "app/layout.h"
#include "app/lyrics_window.h"
#include "app/options.h"
#include "app/painting.h"
#include "app/patch_names.h"
#include "app/placement.h"
#include "app/window_dump.h"
#include "platform/kernel/profile.h"
#include "platform/user/help.h"
#include "platform/user/message_box.h"
#include "songlist/file_selection.h"
#include "songlist/intake.h"
#include "songlist/load_song.h"
#include "songlist/song_list.h"
#include "trackview/port_dialog.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Set at the very end of createMainWindow and cleared in destroyMainWindow, so that a window whose
// creation failed half-way saves nothing to the profile.
bool mainWindowCreated = false;

namespace {

constexpr UINT kSplashMs = 800;
constexpr UINT kTopRowMs = 50;
constexpr const char* kHeaderCaption = "Trk   P  Chn  Pan   Vol    Beats   Patch         Text";

constexpr DWORD kListStyle = WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                             LBS_HASSTRINGS | LBS_USETABSTOPS;
constexpr DWORD kComboStyle =
    WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | CBS_DROPDOWN | CBS_SORT | CBS_HASSTRINGS;

// For a child window the menu parameter of CreateWindow carries the control id. A null font leaves
// the control with its default font. The result is null when creation fails.
HWND child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
           int id, HFONT font) {
    HWND c = CreateWindow(cls, text, WS_CHILD | style, x, y, w, h, parent,
                          static_cast<std::uintptr_t>(id), nullptr);
    if (c && font) SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

HWND button(HWND parent, const char* text, int x, int id) {
    return child(parent, "button", text, WS_VISIBLE | BS_PUSHBUTTON, x, 3, 65, 20, id, boldFont);
}

HWND scrollbar(HWND parent, int x, int y) {
    return child(parent, "scrollbar", "", WS_VISIBLE | WS_TABSTOP | SBS_HORZ, x, y, 100, 18, 0,
                 nullptr);
}

HWND label(HWND parent, const char* text, int x, int y, int w, int h) {
    return child(parent, "static", text, WS_VISIBLE | WS_BORDER, x, y, w, h, 0, textFont);
}

// The trailing parentheses fill the buffer with zeros, so it starts as an empty string. When
// memory runs out the user sees the message and the caller gets null.
char* zeroBuffer(const char* message) {
    char* b = new (std::nothrow) char[kListBufferSize]();
    if (!b) MessageBox(nullptr, message, "ERROR", MB_ICONEXCLAMATION);
    return b;
}

// A negative height asks for the character height without internal leading; a positive one would
// mean the whole cell. The caller owns the font and has to delete it.
HFONT makeFont(int height, int weight) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfOutPrecision = OUT_STRING_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    return CreateFontIndirect(&lf);
}

// CB_INSERTSTRING at -1 appends without sorting, although the combo has CBS_SORT. This keeps "No
// Channel" at index 0 and channel c at index c; CB_ADDSTRING would sort "Chn" ahead of "No
// Channel".
void fillChannelCombo() {
    SendMessage(channelCombo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>("  No Channel"));
    char text[32];
    for (int c = 1; c <= 16; ++c) {
        std::snprintf(text, sizeof text, "  Chn: %3d", c);
        SendMessage(channelCombo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(text));
    }
    // Sets the text of the edit field and selects no list entry.
    SetWindowText(channelCombo, "  No Channel");
}

// Tab stops are in dialog units and scale with the system font. A base width of 8 gives u = 2, so
// the stops run from 14 to 128; the division drops any remainder.
void setTrackTabStops() {
    const int u = LOWORD(static_cast<std::uintptr_t>(GetDialogBaseUnits())) / 4;
    int stops[7] = {u * 7, u * 12, u * 20, u * 28, u * 36, u * 48, u * 64};
    SendMessage(trackList, LB_SETTABSTOPS, 7, reinterpret_cast<LPARAM>(stops));
}

// The controls in the order the window creates them.
void createControls(HWND hwnd) {
    // The caption row sits one text line above the track list, so lineHeight must be measured
    // before the controls are created.
    headerText = child(hwnd, "static", kHeaderCaption, WS_VISIBLE | WS_BORDER, kTrackLeft,
                       kTrackTop - lineHeight, 53 * maxCharWidth, lineHeight, 0, boldFont);
    tempoScroll = scrollbar(hwnd, 10, 30);
    SetScrollRange(tempoScroll, SB_CTL, 10, 360, FALSE);
    tempoText = label(hwnd, "", 115, 30, 130, 18);
    ShowTempo(120);
    positionScroll = scrollbar(hwnd, 10, 55);
    positionText = label(hwnd, "", 115, 55, 130, 18);
    ResetBarBeat();
    fileLengthText = label(hwnd, "", 420, 3, 100, 20);
    volumeScroll = scrollbar(hwnd, 260, 30);
    volumeText = label(hwnd, "Vol: 126", 365, 30, 60, 18);
    // The thumb stands one above the value in the label: range 1 to 128 for values 0 to 127, so
    // thumb 127 goes with "Vol: 126" and, below, 64 with "Pan: 63".
    SetScrollRange(volumeScroll, SB_CTL, 1, 128, FALSE);
    SetScrollPos(volumeScroll, SB_CTL, 127, TRUE);
    panScroll = scrollbar(hwnd, 260, 55);
    panText = label(hwnd, "Pan: 63", 365, 55, 60, 18);
    SetScrollRange(panScroll, SB_CTL, 1, 128, FALSE);
    SetScrollPos(panScroll, SB_CTL, 64, TRUE);
    trackList = child(hwnd, "listbox", "", kListStyle, kTrackLeft, kTrackTop, trackTableWidth,
                      trackTableHeight, ID_TRACK_LIST, textFont);
    SendMessage(trackList, LB_SETCURSEL, 0, 0);
    setTrackTabStops();
    songList = child(hwnd, "listbox", "Songs", kListStyle, songListLeft, songListTop, songListWidth,
                     songListHeight, ID_SONG_LIST, textFont);
    // The height of 180 includes the dropped-down list, not just the closed field.
    channelCombo = child(hwnd, "combobox", "",
                         WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT | CBS_HASSTRINGS, 10, 80,
                         120, 180, ID_CHANNEL_COMBO, textFont);
    fillChannelCombo();
    portCombo =
        child(hwnd, "combobox", "", kComboStyle, 145, 80, 160, 100, ID_PORT_COMBO, textFont);
    FillPortCombo(portCombo);
    patchCombo =
        child(hwnd, "combobox", "", kComboStyle, 320, 80, 220, 300, ID_PATCH_COMBO, nullptr);
    fillPatchCombo(patchCombo);
    SendMessage(patchCombo, WM_SETFONT, reinterpret_cast<WPARAM>(textFont), FALSE);
    SetWindowText(patchCombo, "  No Sound");
    loadButton = button(hwnd, "Load", 10, CMD_LOAD_SONGS);
    loadListButton = button(hwnd, "Load List", 75, CMD_LOAD_LIST);
    startButton = button(hwnd, "Start", 145, CMD_START_STOP);
    resumeButton = button(hwnd, "Resume", 210, CMD_RESUME);
    nextButton = button(hwnd, "Next", 280, CMD_NEXT);
    backButton = button(hwnd, "Back", 345, CMD_BACK);
}

void loadAnimationBitmaps() {
    static constexpr const char* kNames[4] = {"t0", "t1", "t2", "t3"};
    for (int i = 0; i < 4; ++i)
        animationBitmaps[i] = LoadBitmap(appInstance, kNames[i]);
}

// The song to load at start: the command line's, else with AutoLoad the
// last one. The command line's path goes only into the load's buffer:
// currentSongPath changes only when a load succeeds, so a start file that
// cannot be loaded is never saved as LastFile.
std::string chooseStartSong(HMENU menu) {
    std::string path = startSongPath;
    loadAutoLoadOption(menu);
    if (autoLoadOption && path.empty()) {
        char last[4096] = {};
        GetPrivateProfileString("Config", "LastFile", "", last, sizeof last, profilePath.c_str());
        path = last;
    }
    // Empty when there is neither a command-line song nor a remembered one; loadStartSong then
    // does nothing.
    return path;
}

// The command line's song is taken in as every path is (one that is not
// there is named with the reason; a song-list file opens as a list and its
// first song loads); the remembered last song loads only when it is there.
void loadStartSong(HWND hwnd, const std::string& path) {
    if (path.empty()) return;
    // Equality tells where the path came from. An empty startSongPath cannot match here, because
    // empty paths have already returned.
    if (path == startSongPath)
        takeInPaths(hwnd, {path}, true);
    else if (songFileExists(path.c_str()))
        loadSongPath(hwnd, path);
}

LRESULT createMainWindow(HWND hwnd) {
    mainWindow = hwnd;
    splashWindow = CreateDialog(appInstance, "SMFIntroBox", hwnd, SplashProc);
    // Returning -1 from WM_CREATE makes the window's creation fail. This happens before the ports
    // are opened.
    if (!LoadPatchNames(profilePath.c_str())) return -1;
    OpenPorts();
    if (!fileNameBuffer) fileNameBuffer = zeroBuffer("No File-Name Buffer ");
    fillActivityColours();

    HDC hdc = GetDC(hwnd);
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    // Falls back to 16 pixels if the metrics give no usable height, as the header's position and
    // height depend on it.
    lineHeight = static_cast<short>(tm.tmHeight > 0 ? tm.tmHeight : 16);
    maxCharWidth = static_cast<short>(tm.tmMaxCharWidth);
    screenWidth = static_cast<short>(GetSystemMetrics(SM_CXSCREEN));
    screenHeight = static_cast<short>(GetSystemMetrics(SM_CYSCREEN));
    textFont = makeFont(-11, FW_NORMAL);
    boldFont = makeFont(-12, FW_BOLD);
    RECT client{};
    GetClientRect(hwnd, &client);
    // Runs once before the controls exist, because createControls reads the track table and song
    // list sizes.
    LayoutMainWindow(client.right - client.left, client.bottom - client.top, 0);
    ReleaseDC(hwnd, hdc);

    createControls(hwnd);
    // The controls now exist: give them their places for the client area.
    LayoutMainWindow(client.right - client.left, client.bottom - client.top, 0);
    loadAnimationBitmaps();

    HMENU menu = GetMenu(hwnd);
    char ports[32] = {};
    // The call returns the number of characters read, so a missing key and an empty one both count
    // as no ports chosen.
    if (GetPrivateProfileString("Config", "MidiOutPorts", "", ports, sizeof ports,
                                profilePath.c_str()) == 0) {
        closeSplash();
        // Sent, not posted: the command is finished before the options are read and the start song
        // loads.
        SendMessage(hwnd, WM_COMMAND, CMD_PORTS, 0);
    }
    songDelay = static_cast<WORD>(GetPrivateProfileInt("Config", "Delay", 2, profilePath.c_str()));
    LoadOptions(menu);
    // Greyed before the start song loads, so that this cannot undo a menu change made by the load.
    EnableMenuItem(menu, CMD_RETAKE_VALUES, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, CMD_SAVE_LIST, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, CMD_SAVE_LIST_AS, MF_BYCOMMAND | MF_GRAYED);

    const std::string start = chooseStartSong(menu);
    loadStartSong(hwnd, start);

    DragAcceptFiles(hwnd, TRUE);
    SetTimer(hwnd, TIMER_SPLASH, kSplashMs, nullptr);
    // Posted, so that it runs from the message loop after WM_CREATE has returned and the start
    // song has been loaded.
    if (autoStartOption) PostMessage(hwnd, WM_COMMAND, CMD_START, 0);
    // Creating the child controls sends WM_PARENTNOTIFY, which starts this timer; it is stopped
    // here so that start-up does not set it off.
    KillTimer(hwnd, TIMER_TOP_ROW);
    mainWindowCreated = true;
    return 0;
}

void destroyMainWindow(HWND hwnd) {
    closeLyricsWindowWithOwner();
    WinHelp(hwnd, platform::HelpFilePath(workDir).c_str(), HELP_QUIT, 0);
    setHandOffWindow(nullptr);
    if (mainWindowCreated) {
        // Maximised, the saved placement is the restored one, so that the
        // next start opens the window as it was last seen unmaximised.
        if (!IsIconic(hwnd)) {
            // A minimised window skips this block, and the placement saved earlier stays in the
            // profile.
            RECT outer{};
            GetWindowRect(hwnd, &outer);
            WINDOWPLACEMENT placement{};
            if (IsZoomed(hwnd) && GetWindowPlacement(hwnd, &placement))
                outer = placement.rcNormalPosition;
            savePlacement(profilePath.c_str(), outer);
        }
        // With no song loaded, the LastFile of an earlier session is kept.
        if (!currentSongPath.empty())
            WritePrivateProfileString("Config", "LastFile", currentSongPath.c_str(),
                                      profilePath.c_str());
    }
    KillTimer(hwnd, TIMER_TOP_ROW);
    KillTimer(hwnd, TIMER_SONG_DELAY);
    // Taken by reference, so that the global handles themselves become null and cannot be used or
    // deleted again.
    for (HBITMAP& b : animationBitmaps) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
    if (textFont) DeleteObject(textFont);
    if (boldFont) DeleteObject(boldFont);
    textFont = boldFont = nullptr;
    mainWindowCreated = false;
    PostQuitMessage(0);
}

} // namespace

void StopAndClosePorts() {
    // Playback stops first, while the ports it plays to are still open.
    StopPlayback();
    ClosePorts();
}

bool registerMainWindowClass() {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = quarn::WNDPROC;
    wc.hInstance = appInstance;
    wc.hIcon = LoadIcon(appInstance, "Quarn");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    // The menu comes from the class, which is how GetMenu finds it in createMainWindow.
    wc.lpszMenuName = "QUARN";
    wc.lpszClassName = "QUARN";
    return RegisterClass(&wc) != 0;
}

LRESULT CALLBACK quarn::WNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return createMainWindow(hwnd);
    case WM_DESTROY:
        destroyMainWindow(hwnd);
        return 0;
    case WM_CLOSE:
        // Written before DefWindowProc destroys the window, while the whole window tree still
        // exists.
        if (!dumpWindowsPath.empty()) dumpWindows(hwnd, dumpWindowsPath.c_str());
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_QUERYENDSESSION:
        StopAndClosePorts();
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETMINMAXINFO:
        limitMainWindowSize(hwnd, reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_SIZE:
        LayoutMainWindow(LOWORD(static_cast<std::uintptr_t>(lParam)),
                         HIWORD(static_cast<std::uintptr_t>(lParam)), 0);
        return 0;
    case WM_PAINT:
        paintMainWindow(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        // The cast to short keeps the sign: with the mouse captured, a position above the client
        // area arrives as, say, 65526 and has to read as -10.
        splitterMouseMove(hwnd, static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam))));
        return 0;
    case WM_LBUTTONDOWN:
        splitterButtonDown(static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam))));
        return 0;
    case WM_LBUTTONUP:
        splitterButtonUp(hwnd, static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam))));
        return 0;
    case WM_PARENTNOTIFY:
        InvalidateRect(hwnd, &activityRect, FALSE);
        // Setting a timer that is already running restarts it, so several notifications in quick
        // succession share one timer instead of adding more.
        SetTimer(hwnd, TIMER_TOP_ROW, kTopRowMs, nullptr);
        return 0;
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        // System commands take the same route as menu commands; msg is passed along so that
        // dispatchCommand can tell them apart.
        return dispatchCommand(hwnd, msg, wParam, lParam);
    case WM_TIMER:
        dispatchTimer(hwnd, static_cast<UINT>(wParam));
        return 0;
    case WM_HSCROLL:
        dispatchScroll(hwnd, wParam, lParam);
        return 0;
    case WM_HANDOFF:
        actOnHandOffs();
        return 0;
    case WM_DROPFILES:
        AddDroppedFiles(hwnd, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_F1) showHelpContents(hwnd);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
