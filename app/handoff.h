// The running copy's side of a second start: the paths a later copy handed
// over are taken on the channel's thread, kept, and acted on by the main
// window as its own start-up would have (the sender is told "taken" only
// then, so a hand-off kept by a window that closes first is not lost): the first found in the song
// list or appended and played, the others appended; no path raises the window.
#pragma once

#include "platform/kernel/instance_channel.h"
#include "platform/user/user.h"

#include <string>
#include <vector>

// The main window's message that hand-offs are waiting.
constexpr UINT WM_HANDOFF = WM_USER + 0x51;

// The program starts taking hand-offs: they are kept until the window
// exists.
void beginHandOffs();
// Any thread: keeps a hand-off with its reply and tells the main window
// once it exists. False when the window is closing or cannot be told: the
// reply is dropped, the sender hears "not taken" and tries again (then
// finds no running copy and runs with its songs itself). False too for
// paths that no song list can keep (a line end in one): the sender hears
// they are refused and opens them itself, where they are named.
bool receiveHandOff(const std::vector<std::string>& paths, platform::HandOffReply reply);
// The main window exists: hand-offs kept so far are acted on. Null: it is
// gone, and hand-offs are refused from now on.
void setHandOffWindow(HWND hwnd);
// This copy takes no hand-offs, for `reason`: the main window tells the
// user once it shows.
void handOffsUnavailable(const std::string& reason);
// WM_HANDOFF: tells why hand-offs are unavailable (once), then acts on
// every hand-off kept whose sender can still be told
// it is taken; one whose sender gave up is left to the sender.
void actOnHandOffs();

// The songs of a start after the first are taken into the song list
// (takeInPaths); when the first could not be loaded, the first of these
// plays.
void appendFurtherSongs(HWND window, const std::vector<std::string>& songs);

// The items a second start hands over: its paths, then its requests
// ("play-stop", "next") and the desktop's activation token and start-up id
// (each may be null) as fields "=name=value".
std::vector<std::string> withDesktopFields(std::vector<std::string> paths,
                                           const std::vector<std::string>& requests,
                                           const char* activationToken, const char* startupId);

// How the window is raised with a second start's activation token
// (Wayland) or start-up id (X11), and that start's start-up notification
// ended; set once by the program. Null: raised without them.
void setActivationStep(void (*step)(HWND window, const std::string& activationToken,
                                    const std::string& startupId));

// A second start as the first copy would do it: finds the running main
// window and its song list, activates it, and takes `paths` in
// (takeInPaths), the first of them played with command 206. Fields among them: the
// requests are pressed as their buttons are (and the window is not raised
// for them alone); an activation token or start-up id raises it.
void HandOffToRunningCopy(const std::vector<std::string>& paths);

// The song-list window among a main window's children: its text is "Songs".
BOOL FindSongListWindow(HWND child, LPARAM lParam);
