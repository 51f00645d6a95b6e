#include "app/handoff.h"

#include "app/main_window.h"
#include "platform/user/end_session.h"
#include "platform/user/message_box.h"
#include "songlist/file_selection.h"
#include "songlist/list_file.h"
#include "songlist/song_list.h"
#include "window_state/command_ids.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

struct HandOff {
    unsigned long id = 0;
    std::vector<std::string> paths;
    platform::HandOffReply reply;
};

std::mutex waitingLock;
std::deque<HandOff> waiting; // guarded by waitingLock
unsigned long lastId = 0;    // guarded by waitingLock
HWND target = nullptr;       // guarded by waitingLock
bool closed = false;         // the window is gone: nothing more is taken
std::string unavailable;     // why this copy takes no hand-offs; told once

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

bool receiveHandOff(const std::vector<std::string>& paths, platform::HandOffReply reply) {
    HWND hwnd = nullptr;
    unsigned long id = 0;
    {
        std::lock_guard lock(waitingLock);
        if (closed) return false;
        id = ++lastId;
        waiting.push_back({id, paths, std::move(reply)});
        hwnd = target;
    }
    // Before the window exists the hand-off waits for it; setHandOffWindow
    // then tells it.
    if (!hwnd || tellWindow(hwnd)) return true;
    // Not told: taken back, unanswered, so that the sender tries again.
    // Already acted on (an earlier message) counts as taken.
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

void handOffsUnavailable(const std::string& reason) {
    std::lock_guard lock(waitingLock);
    unavailable = reason;
}

void actOnHandOffs() {
    std::string notice;
    {
        std::lock_guard lock(waitingLock);
        notice = std::exchange(unavailable, std::string());
    }
    if (!notice.empty()) {
        const std::string text = "Quarn cannot take songs from later starts: " + notice +
                                 ".\nEach later start opens a window of its own.";
        MessageBox(nullptr, text.c_str(), "Note", MB_OK | MB_ICONEXCLAMATION);
    }
    for (;;) {
        HandOff handOff;
        {
            std::lock_guard lock(waitingLock);
            if (waiting.empty()) return;
            handOff = std::move(waiting.front());
            waiting.pop_front();
        }
        // A window that is about to close takes nothing more: the sender
        // then runs with its songs. A sender that gave up runs with them
        // already.
        if (platform::user::EndSessionRequested() || !handOff.reply.confirm()) continue;
        HandOffToRunningCopy(handOff.paths);
    }
}

BOOL FindSongListWindow(HWND child, LPARAM lParam) {
    char text[101] = {};
    GetWindowText(child, text, sizeof text);
    if (std::strcmp(text, "Songs") != 0) return TRUE;
    *reinterpret_cast<HWND*>(lParam) = child;
    return FALSE;
}

void appendFurtherSongs(HWND window, HWND list, const std::vector<std::string>& songs,
                        bool loadFirst) {
    for (std::size_t i = 1; i < songs.size(); ++i) {
        if (isSongListPath(songs[i].c_str()))
            openSongListPath(window, songs[i], loadFirst);
        else
            SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(songs[i].c_str()));
    }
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
    if (!list || paths.empty()) return;
    // A song-list file opens as a list; as the first path, its first entry
    // plays.
    bool play = true;
    const std::string& first = paths.front();
    if (isSongListPath(first.c_str())) {
        const LRESULT before = SendMessage(list, LB_GETCOUNT, 0, 0);
        play = openSongListPath(running, first, false) &&
               SendMessage(list, LB_GETCOUNT, 0, 0) > before;
        if (play) SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(before), 0);
    } else if (const char* reason = notASongFile(first.c_str())) {
        // Named as the first start names it; the song that plays goes on.
        reportUnloadableSong(first, reason);
        play = false;
    } else if (FindSong(list, first.c_str()) == -1) {
        SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(first.c_str()));
        const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
        SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
    }
    appendFurtherSongs(running, list, paths, false);
    if (play) SendMessage(running, WM_COMMAND, ID_SONG_LIST, 0);
}
