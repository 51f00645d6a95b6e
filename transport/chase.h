// Chasing the song's channel state: before playback goes on from an entry of
// the event list, each channel the song has used gets the bank, program, held
// controllers, pitch bend and pressure that the song had set before that
// entry, sent as the tracks send now (overrides, ports, muting applied).
// Where several tracks share a channel, the last change before the entry
// rules, whichever track made it.
#pragma once

#include "shared/records.h"

#include <cstdint>

// "Chase Controllers on Seek": on unless the user turned it off.
extern WORD chaseOption;

// Sends the state that the entries before `index` set up. Runs on the window
// thread (or before the timer starts), never on the timer thread; notes are
// not restarted.
void ChaseControllers(const SongHeader& song, std::uint32_t index);

// Sends the state that track `track`'s own entries before `index` set up on
// its channel, with its patch, volume and pan overrides, to its ports: what
// a track moved to another channel needs there to keep its sound. Runs on
// the window thread, also while the timer plays.
void ChaseTrack(const SongHeader& song, std::uint32_t index, int track);
