#include "app/handoff.h"

#include "platform/kernel/instance_channel.h"
#include "platform/user/end_session.h"
#include "platform/user/message_box.h"
#include "songlist/intake.h"
#include "songlist/load_song.h"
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
    // A path that no song list can keep is not taken here, nor by trying
    // again: the sender is told at once.
    for (const std::string& path : paths)
        if (unlistablePath(path)) {
            reply.refuse();
            return false;
        }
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

void appendFurtherSongs(HWND window, const std::vector<std::string>& songs) {
    if (songs.size() < 2) return;
    // After a first song that could not be loaded, the first of these plays.
    takeInPaths(window, {songs.begin() + 1, songs.end()}, loadedSongPath.empty());
}

namespace {

void (*activationStep)(HWND, const std::string&, const std::string&) = nullptr;

std::string field(const char* name, const std::string& value) {
    return std::string(1, platform::kHandOffField) + name + "=" + value;
}

// What a hand-off's fields ask of the running copy.
struct DesktopFields {
    std::vector<UINT> commands;
    std::string activationToken;
    std::string startupId;
};

// Takes the fields out of `items`, leaving the paths.
DesktopFields takeFields(std::vector<std::string>* items) {
    DesktopFields fields;
    std::vector<std::string> paths;
    for (std::string& item : *items) {
        if (item.empty() || item[0] != platform::kHandOffField) {
            paths.push_back(std::move(item));
            continue;
        }
        const std::size_t eq = item.find('=', 1);
        const std::string name = item.substr(1, eq == std::string::npos ? eq : eq - 1);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (name == "request" && value == "play-stop") fields.commands.push_back(CMD_START_STOP);
        if (name == "request" && value == "next") fields.commands.push_back(CMD_NEXT);
        if (name == "activation-token") fields.activationToken = value;
        if (name == "startup-id") fields.startupId = value;
    }
    *items = std::move(paths);
    return fields;
}

} // namespace

std::vector<std::string> withDesktopFields(std::vector<std::string> paths,
                                           const std::vector<std::string>& requests,
                                           const char* activationToken, const char* startupId) {
    for (const std::string& request : requests)
        paths.push_back(field("request", request));
    if (activationToken && *activationToken)
        paths.push_back(field("activation-token", activationToken));
    if (startupId && *startupId) paths.push_back(field("startup-id", startupId));
    return paths;
}

void setActivationStep(void (*step)(HWND, const std::string&, const std::string&)) {
    activationStep = step;
}

void HandOffToRunningCopy(const std::vector<std::string>& items) {
    HWND running = FindWindow("QUARN", nullptr);
    if (!running) return;
    std::vector<std::string> paths = items;
    const DesktopFields fields = takeFields(&paths);
    HWND list = nullptr;
    WNDENUMPROC find = MakeProcInstance(&FindSongListWindow, nullptr);
    EnumChildWindows(running, find, reinterpret_cast<LPARAM>(&list));
    FreeProcInstance(find);
    // A desktop action alone (Play/Stop, Next from a panel) leaves the window
    // where it is; the button it stands for is pressed, as a click would.
    if (!fields.commands.empty() && paths.empty()) {
        for (UINT command : fields.commands)
            if (IsWindowEnabled(running)) SendMessage(running, WM_COMMAND, command, 1);
        if (activationStep) activationStep(nullptr, "", fields.startupId);
        return;
    }
    // The token first: the raise that follows is the activation it allows.
    if (activationStep) activationStep(running, fields.activationToken, fields.startupId);
    if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
    SetActiveWindow(running);
    if (list && !paths.empty()) takeInPaths(running, paths, true);
}
