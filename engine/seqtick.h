// The playback library's interface: the timer callback that plays the event
// list, the tempo change, and the library's exit routine.
#pragma once

#include "shared/records.h"

#define SEQTICK_EXPORT __attribute__((visibility("default")))

extern "C" {
// Periodic timer callback; `user` is the address of the SongHeader.
SEQTICK_EXPORT void midiOutCB(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR reserved1,
                              DWORD_PTR reserved2);
// Sets the tempo in beats per minute; re-creates a running timer so that the
// event at eventIndex is due now. Returns milliseconds per quarter note.
SEQTICK_EXPORT DWORD setTmp(SongHeader* song, std::int16_t bpm, std::int16_t unused);
// Exit routine of the library.
SEQTICK_EXPORT int WEP(int exitType);
}
