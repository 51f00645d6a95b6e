// quarn-play's run loop: loading and starting each song, the player
// window's messages (the engine's notifications, the song's end, the delay,
// the watch on the devices and limits), the signal thread and the wiring of
// the playback layers to this tool's output.
#pragma once

#include "platform/user/user.h"

#include <csignal>
#include <cstddef>
#include <vector>

namespace quarnplay {

// Sets the steps the playback layers call upward: the loader's and the
// transport's messages go to stderr, the tempo to the status line; the song
// record plays through the port table.
void connectLayers();

// Loads the song at `index`, or the following ones when it cannot be
// played; false when none is left.
bool loadFrom(std::size_t index);
// Starts the song loaded at songIndex.
void playCurrent();
// Stops playback and ends the message loop (once).
void finish();
// The same with `exitStatus`, unless an earlier status stands.
void requestStop(int exitStatus);

// The player window's procedure.
LRESULT CALLBACK playerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// SIGINT, SIGTERM and SIGHUP are taken by a thread of their own, which asks
// the window to close: playback stops and every device is silenced and
// closed. A second signal makes the shut-down skip what can wait; should it
// still not end, this thread silences the devices and exits itself.
void startSignalThread(sigset_t signals, HWND window);
// True after a second signal.
bool hurrying();

// Reads standard input whole, at most the size of a song.
std::vector<BYTE> readStandardInput();

} // namespace quarnplay
