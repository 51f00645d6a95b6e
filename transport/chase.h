// Chasing the song's channel state: before playback goes on from an entry of
// the event list, each channel the song has used gets the bank, program, held
// controllers, pitch bend and pressure that the song had set before that
// entry, sent as the tracks send now (overrides, ports, muting applied).
#pragma once

#include "shared/records.h"

#include <cstdint>

// "Chase Controllers on Seek": on unless the user turned it off.
extern WORD chaseOption;

// Sends the state that the entries before `index` set up. Runs on the window
// thread (or before the timer starts), never on the timer thread; notes are
// not restarted.
void ChaseControllers(const SongHeader& song, std::uint32_t index);
