// Reset before Each Song: the General MIDI, GS or XG reset message (system
// exclusive, as those standards define it) to every enabled port before a
// song's first event, and then 100 ms of song time for the devices to
// settle before the song starts.
#pragma once

#include "platform/win_types.h"

#include <cstddef>

enum class SongReset : WORD { None = 0, GM = 1, GS = 2, XG = 3 };
extern SongReset songResetOption; // None until the profile says otherwise

constexpr UINT kSongResetSettleMs = 100;

// The message of `reset`, F0 to F7; empty for None.
struct SysEx {
    const unsigned char* bytes;
    std::size_t length;
};
SysEx songResetMessage(SongReset reset);

// With a reset chosen: sends it to every enabled port and runs `then` once
// the settling time has passed (a window timer); true then. False, having
// sent nothing, without one.
bool resetBeforeSong(void (*then)());
// The settling timer's step.
void songResetSettled();
// Forgets a start that waited for the settling (Stop meanwhile).
void cancelSongReset();
