/*
 * Holds a static song record whose port table is set before songHeader starts pointing to it.
 */
#include "song/song_header.h"

#include "song/load_handoff.h"

namespace {
SongHeader songRecord{};
}

SongHeader* songHeader = nullptr;

void bindSongHeader() {
    if (songHeader) return;
    songRecord.portTable = loadHandoff().portTable;
    songHeader = &songRecord;
}
