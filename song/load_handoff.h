// What song loading hands to the layers above it: the file length for its
// display, the new song for playback, and its first tempo for the tempo
// display; the song record plays through playback's port table. Those layers
// register here; the loader calls them through this table and never includes
// them.
#pragma once

#include "shared/records.h"

struct LoadHandoff {
    PortTable* portTable = nullptr; // the song record's port table, bound with it
    void (*resetPlayState)(SongHeader* song) = nullptr;
    void (*showTempo)(int bpm) = nullptr;
    void (*showFileLength)(const char* text) = nullptr;
};

// Replaces the registered steps; a null step is skipped.
void setLoadHandoff(const LoadHandoff& handoff);
const LoadHandoff& loadHandoff();
