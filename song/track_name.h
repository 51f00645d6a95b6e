// The name the command-line tools show for a loaded song.
#pragma once

#include "shared/records.h"

#include <string>

// The text of the first Track Name event (meta 0x03) that is not blank, the
// tracks searched in order; empty when the song has none. Each track's
// events are read again as the event list builder read them, so a name
// after a damaged event is found only where the player also went on.
// Control characters show as blanks; blanks at either end go. Call it after
// the load, before the next one.
std::string firstTrackName(const SongHeader& song);
