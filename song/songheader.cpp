/*
 * Binds songHeader once to a static record that uses midiPorts as its port table.
 */
#include "song/songheader.h"

#include "transport/ports.h"

namespace {
SongHeader songRecord{};
}

SongHeader* songHeader = nullptr;

void bindSongHeader() {
    if (songHeader) return;
    songRecord.portTable = &midiPorts;
    songHeader = &songRecord;
}
