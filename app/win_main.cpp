/*
 * Takes the program from its command line to its exit code. WinMain connects the layers, finds the
 * program directory and profile, opens the main window and runs the message loop. The steps share
 * globals such as profilePath and mainWindow, so their order matters: the devices and the saved
 * placement are read from the profile, and the menus and further songs need the window's handle.
 */
#include "app/win_main.h"

#include "app/handoff.h"
#include "app/lyrics_window.h"
#include "app/main_window.h"
#include "app/patch_names.h"
#include "app/placement.h"
#include "app/recent_songs.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/program_dir.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "shared/records.h"
#include "song/load_handoff.h"
#include "songlist/load_song.h"
#include "trackview/patch_text.h"
#include "trackview/port_dialog.h"
#include "trackview/track_list.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <cstdio>
#include <cstring>

namespace {

// Loading a song changes the current folder, so every path of the command
// line is made absolute from the folder the program started in.
std::string fromStartDir(const std::string& startDir, const char* path) {
    // Only a leading slash counts as absolute: with the start folder "/music", "a.mid" becomes
    // "/music/a.mid", while "/tmp/a.mid" stays as it is. Parts such as ".." are kept, not
    // resolved.
    return path[0] == '/' ? std::string(path) : startDir + "/" + path;
}

} // namespace

// `out` is filled while the arguments are read, so after a false return it may already hold the
// songs and requests that came before the bad one.
bool parseCommandLine(int argc, char** argv, const std::string& startDir, CommandLine* out,
                      std::string* error) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!optionsEnd && std::strcmp(a, "--") == 0) {
            // From here on each argument is a song, so a file named "-x.mid" can be given after
            // "--".
            optionsEnd = true;
        } else if (!optionsEnd && std::strcmp(a, "--dump-windows") == 0) {
            if (i + 1 >= argc) {
                *error = "--dump-windows needs a file";
                return false;
            }
            // The increment consumes the file name, which the loop would otherwise take for a
            // song.
            out->dumpWindowsPath = fromStartDir(startDir, argv[++i]);
        } else if (!optionsEnd && std::strcmp(a, "--play-stop") == 0) {
            out->requests.emplace_back("play-stop");
        } else if (!optionsEnd && std::strcmp(a, "--next") == 0) {
            out->requests.emplace_back("next");
        } else if (!optionsEnd && a[0] == '-' && a[1] != '\0') {
            *error = std::string("unknown option ") + a;
            return false;
        } else {
            // A lone "-" also ends up here as a file name, because the option test above wants a
            // second character.
            out->songs.push_back(fromStartDir(startDir, a));
        }
    }
    return true;
}

namespace {

void extendSystemMenu(HWND hwnd) {
    // FALSE asks for this window's own copy of the system menu, which can then be extended.
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, CMD_PANIC, "&Panic");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, CMD_BACK, "&Back");
    AppendMenu(menu, MF_STRING, CMD_NEXT, "&Next");
    AppendMenu(menu, MF_STRING, CMD_START_STOP, "&Start");
    AppendMenu(menu, MF_STRING, CMD_RESUME, "&Resume");
}

bool profileFailureTold = false;

// A profile write that fails loses a setting: the user hears of it once
// per run, with the file and the reason.
void tellProfileWriteFailed(const char* file, int error) {
    if (profileFailureTold) return;
    // Set before the message box opens: the box handles messages while it is up, and another
    // failed write in that time would otherwise open a second one.
    profileFailureTold = true;
    const std::string text = std::string("Settings cannot be saved in ") + file + ":\n" +
                             std::strerror(error) + "\nChanged settings will be lost.";
    std::fprintf(stderr, "quarn: %s\n", text.c_str());
    MessageBox(mainWindow, text.c_str(), "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void watchProfileWrites() {
    profileFailureTold = false;
    platform::SetProfileWriteFailedHandler(&tellProfileWriteFailed);
}

void connectLayers() {
    setLoadHandoff(playbackHandoff());
    // portCombo is tested at each call, not when the step is connected, because connectLayers runs
    // before the main window is made.
    setTransportScreen({.tracksChanged = &RefreshTrackList, .portsChanged = [] {
                            if (portCombo) ListPortsInCombo(portCombo);
                        }});
    setTrackViewScreen({.patchName = &PatchName});
    setOpenedFileStep(&rememberOpenedFile);
}

void configureDevices() {
    // The window program never replaces a recording: each is a new file.
    platform::DeviceSettings settings = platform::ReadDeviceSettings(profilePath.c_str());
    settings.newRecordingFiles = true;
    platform::ConfigureMidiDevices(settings);
}

void findProgramDirectory() {
    // Each step uses the one before: the profile's path comes from workDir, and the devices are
    // read from that profile.
    workDir = platform::FindProgramDirectory();
    profilePath = platform::ProgramProfilePath(workDir);
    configureDevices();
}

HWND openMainWindow(const CommandLine& commandLine, int show) {
    // A static, so the class is registered on the first call only; a failure is remembered too,
    // and later calls return null at once.
    static const bool registered = registerMainWindowClass();
    if (!registered) return nullptr;
    // Only the first song becomes the start song; appendFurtherSongs gets the whole list once the
    // window exists.
    startSongPath = commandLine.songs.empty() ? std::string() : commandLine.songs.front();
    dumpWindowsPath = commandLine.dumpWindowsPath;

    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    const Placement saved = readPlacement(profilePath.c_str());
    // The remembered values are the profile's, so that only a real change
    // of place or size is written back.
    windowX = static_cast<short>(saved.x);
    windowY = static_cast<short>(saved.y);
    windowWidth = static_cast<short>(saved.width);
    windowHeight = static_cast<short>(saved.height);
    // The window is made at the clamped placement, while windowX and the others above keep the
    // saved one.
    const Placement p = clampPlacementForScreen(saved, screenW, screenH);

    mainWindow = CreateWindow("QUARN", "QUARN", WS_OVERLAPPEDWINDOW, p.x, p.y, p.width, p.height,
                              nullptr, 0, nullptr);
    if (!mainWindow) return nullptr;
    // The menus and the song list are filled before ShowWindow, so the window first appears
    // complete.
    extendSystemMenu(mainWindow);
    fillRecentMenu(mainWindow);
    appendFurtherSongs(mainWindow, commandLine.songs);
    ShowWindow(mainWindow, show);
    restoreLyricsWindow(mainWindow);
    return mainWindow;
}

int runMessageLoop() {
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // Reached once GetMessage has returned 0 for the quit message; msg still holds that message,
    // and its wParam is the exit code.
    StopAndClosePorts();
    return static_cast<int>(msg.wParam);
}

int WinMain(HINSTANCE instance, HINSTANCE, const CommandLine& commandLine, int show) {
    appInstance = instance;
    connectLayers();
    SetMessageQueue(64);
    // Comes before findProgramDirectory so that a profile write failing in there is reported as
    // well.
    watchProfileWrites();
    findProgramDirectory();
    HWND hwnd = openMainWindow(commandLine, show);
    if (!hwnd) return 1;
    // Set only now, as the hand-off needs a window that exists.
    setHandOffWindow(hwnd);
    return runMessageLoop();
}
