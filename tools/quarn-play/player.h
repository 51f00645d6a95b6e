// The state of a quarn-play run: the options, the song playing, the output
// streams and the signals taken.
#pragma once

#include "tools/quarn-play/options.h"
#include "tools/quarn-play/output.h"
#include "tools/quarn-play/send_log.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quarnplay {

// Window timers of the player window.
constexpr UINT TIMER_DRAIN = 10;
constexpr UINT TIMER_WATCH = 11;
// The time a render rings out after the last song.
constexpr DWORD kRenderTailMs = 2000;

struct Player {
    Options options;
    std::string profile;
    std::vector<BYTE> standardInput;
    std::size_t songIndex = 0;
    std::size_t songsPlayed = 0;
    std::FILE* status = stdout;
    bool statusOnTerminal = false;
    bool statusLineOpen = false;
    std::string statusText; // what the open status line shows
    SendLog sendLog;
    bool started = false;
    DWORD startMs = 0;
    int exitCode = 0;
    bool outputFailed = false;
    bool stopping = false;
    bool limitReached = false;
    HWND window = nullptr;
    MessageReporter* reporter = nullptr;
    // The song playing.
    std::string songName;
    std::string trackText;
    std::uint64_t songTotalMs = 0;
    int tempo = 0;
    DWORD positionTicks = 0;
    DWORD songStartMs = 0;
    std::chrono::steady_clock::time_point wallStart;
    std::chrono::steady_clock::time_point lastDrawn;
    std::chrono::steady_clock::time_point lastProgress; // --progress
};

// The one run, set by main.
extern Player* player;

// Signals, as the signal thread saw them.
extern std::atomic<int> firstSignal;
extern std::atomic<int> signalCount;
extern std::atomic<bool> shutDownDone;

} // namespace quarnplay
