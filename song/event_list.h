// Building the event list: all tracks decoded and merged on the fly into one
// list of channel messages and tempo events, sorted by time, then track
// index, then file order.
#pragma once

#include "shared/records.h"

// Decodes every track of `song` into a new event list and hands the song to
// playback. On failure (a message has been shown) eventList stays null.
void buildEventList(HWND hwnd, SongHeader* song);

// 60000000 / usPerQuarter truncated to 16 bits; 0 counts as 500000 (120).
WORD UsPerQuarterToBpm(DWORD usPerQuarter);

// The tempo the last successful build started the song with: the first
// tempo event of the first track, or 120.
extern WORD songInitialTempo;
