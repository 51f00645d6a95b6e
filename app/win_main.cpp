#include "app/win_main.h"

#include "app/main_window.h"
#include "app/patch_names.h"
#include "app/placement.h"
#include "platform/kernel/program_dir.h"
#include "platform/mmsystem/mmsystem.h"
#include "shared/records.h"
#include "song/load_handoff.h"
#include "songlist/file_selection.h"
#include "songlist/song_list.h"
#include "trackview/patch_text.h"
#include "trackview/track_list.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <cstring>

bool parseCommandLine(int argc, char** argv, const std::string& startDir, CommandLine* out,
                      std::string* error) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!optionsEnd && std::strcmp(a, "--") == 0) {
            optionsEnd = true;
        } else if (!optionsEnd && std::strcmp(a, "--dump-windows") == 0) {
            if (i + 1 >= argc) {
                *error = "--dump-windows needs a file";
                return false;
            }
            out->dumpWindowsPath = argv[++i];
        } else if (!optionsEnd && a[0] == '-' && a[1] != '\0') {
            *error = std::string("unknown option ") + a;
            return false;
        } else if (a[0] == '/') {
            out->songs.emplace_back(a);
        } else {
            out->songs.push_back(startDir + "/" + a);
        }
    }
    return true;
}

namespace {

void extendSystemMenu(HWND hwnd) {
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, CMD_PANIC, "&Panic");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, CMD_BACK, "&Back");
    AppendMenu(menu, MF_STRING, CMD_NEXT, "&Next");
    AppendMenu(menu, MF_STRING, CMD_START_STOP, "&Start");
    AppendMenu(menu, MF_STRING, CMD_RESUME, "&Resume");
}

// The command line's songs after the first go to the end of the song list;
// song-list files among them are opened as lists.
void appendSongs(const std::vector<std::string>& songs) {
    for (std::size_t i = 1; i < songs.size(); ++i) {
        if (HasExtension(songs[i].c_str(), ".sls"))
            openSongListPath(mainWindow, songs[i], true);
        else
            SendMessage(songList, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(songs[i].c_str()));
    }
}

} // namespace

void connectLayers() {
    setLoadHandoff(playbackHandoff());
    setTransportScreen({.tracksChanged = &RefreshTrackList});
    setTrackViewScreen({.patchName = &PatchName});
}

void findProgramDirectory() {
    workDir = platform::ProgramDirectory();
    profilePath = platform::ProgramProfilePath(workDir);
    platform::ConfigureMidiDevices(platform::ReadDeviceSettings(profilePath.c_str()));
}

HWND openMainWindow(const CommandLine& commandLine, int show) {
    static const bool registered = registerMainWindowClass();
    if (!registered) return nullptr;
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
    const Placement p = clampPlacementForScreen(saved, screenW, screenH);

    mainWindow = CreateWindow("QUARN", "QUARN", WS_OVERLAPPEDWINDOW, p.x, p.y, p.width, p.height,
                              nullptr, 0, nullptr);
    if (!mainWindow) return nullptr;
    extendSystemMenu(mainWindow);
    appendSongs(commandLine.songs);
    ShowWindow(mainWindow, show);
    return mainWindow;
}

int runMessageLoop() {
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    StopAndClosePorts();
    return static_cast<int>(msg.wParam);
}

int WinMain(HINSTANCE instance, HINSTANCE, const CommandLine& commandLine, int show,
            void (*opened)(HWND)) {
    appInstance = instance;
    connectLayers();
    SetMessageQueue(64);
    findProgramDirectory();
    HWND hwnd = openMainWindow(commandLine, show);
    if (!hwnd) return 1;
    if (opened) opened(hwnd);
    return runMessageLoop();
}
