// Senders that put the MIDI devices into a known state.
#pragma once

#include "shared/records.h"

// All Notes Off and Reset All Controllers on all 16 channels of every
// selected device.
void AllNotesOff();
// All Notes Off on the track's channel to one handle.
void TrackNotesOff(int trackIndex, HMIDIOUT handle);
// Sends every track's current patch again (tracks 2 to n, not the drums).
void ResetLastPatches();
