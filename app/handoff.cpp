#include "app/handoff.h"

#include "songlist/intake.h"
#include "songlist/load_song.h"
#include "window_state/command_ids.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct HandOff {
    unsigned long id;
    std::vector<std::string> paths;
};

std::mutex waitingLock;
std::deque<HandOff> waiting; // guarded by waitingLock
unsigned long lastId = 0;    // guarded by waitingLock
HWND target = nullptr;       // guarded by waitingLock
bool closed = false;         // the window is gone: nothing more is taken

// The queue may be full for a moment while a song plays densely; the
// channel's thread can wait for room (less long than the sender waits for
// its answer).
constexpr int kPostAttempts = 300;
constexpr auto kPostPause = std::chrono::milliseconds(5);

bool tellWindow(HWND hwnd) {
    for (int i = 0; i < kPostAttempts; ++i) {
        if (PostMessage(hwnd, WM_HANDOFF, 0, 0)) return true;
        if (!IsWindow(hwnd)) return false;
        std::this_thread::sleep_for(kPostPause);
    }
    return false;
}

} // namespace

void beginHandOffs() {
    std::lock_guard lock(waitingLock);
    waiting.clear();
    target = nullptr;
    closed = false;
}

bool receiveHandOff(const std::vector<std::string>& paths) {
    // A path that no song list can keep is not taken.
    for (const std::string& path : paths)
        if (unlistablePath(path)) return false;
    HWND hwnd = nullptr;
    unsigned long id = 0;
    {
        std::lock_guard lock(waitingLock);
        if (closed) return false;
        id = ++lastId;
        waiting.push_back({id, paths});
        hwnd = target;
    }
    // Before the window exists the hand-off waits for it; setHandOffWindow
    // then tells it.
    if (!hwnd || tellWindow(hwnd)) return true;
    // Not told: taken back, so that the sender's next try is not acted on
    // twice. Already acted on (an earlier message) counts as taken.
    std::lock_guard lock(waitingLock);
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
        if (it->id == id) {
            waiting.erase(it);
            return false;
        }
    return true;
}

void setHandOffWindow(HWND hwnd) {
    {
        std::lock_guard lock(waitingLock);
        target = hwnd;
        closed = hwnd == nullptr;
        if (closed) waiting.clear();
    }
    if (hwnd) PostMessage(hwnd, WM_HANDOFF, 0, 0);
}

void actOnHandOffs() {
    for (;;) {
        std::vector<std::string> paths;
        {
            std::lock_guard lock(waitingLock);
            if (waiting.empty()) return;
            paths = std::move(waiting.front().paths);
            waiting.pop_front();
        }
        HandOffToRunningCopy(paths);
    }
}

BOOL FindSongListWindow(HWND child, LPARAM lParam) {
    char text[101] = {};
    GetWindowText(child, text, sizeof text);
    if (std::strcmp(text, "Songs") != 0) return TRUE;
    *reinterpret_cast<HWND*>(lParam) = child;
    return FALSE;
}

void appendFurtherSongs(HWND window, const std::vector<std::string>& songs) {
    if (songs.size() < 2) return;
    // After a first song that could not be loaded, the first of these plays.
    takeInPaths(window, {songs.begin() + 1, songs.end()}, loadedSongPath.empty());
}

void HandOffToRunningCopy(const std::vector<std::string>& paths) {
    HWND running = FindWindow("QUARN", nullptr);
    if (!running) return;
    HWND list = nullptr;
    WNDENUMPROC find = MakeProcInstance(&FindSongListWindow, nullptr);
    EnumChildWindows(running, find, reinterpret_cast<LPARAM>(&list));
    FreeProcInstance(find);
    if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
    SetActiveWindow(running);
    if (list && !paths.empty()) takeInPaths(running, paths, true);
}
