// The one song record of the program and its global reference.
#pragma once

#include "shared/records.h"

// Null until the first load binds it: no song loaded.
extern SongHeader* songHeader;

// Binds the reference to the static record and points its port table at the
// table registered by playback (song/load_handoff.h). Does nothing when already bound.
void bindSongHeader();
