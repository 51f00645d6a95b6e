// The detail area below the track table: the channel, patch and port
// choosers and the volume and pan scrollbars with their labels, showing the
// selected track.
#pragma once

#include "platform/user/user.h"
#include "shared/records.h"

#include <cstddef>

// Shows the selected track's values in the detail area; with no track
// selected (no song, or an empty table) the controls show their start texts.
void ShowTrackDetails();

// The patch chooser's shown text for the track: "  Drums" on channel 10,
// "  No Sound" without a program, else the program's label.
void showPatchText(const TrackRecord& track);

// "  Port: " and "%d, " for each of the track's ports (the number of the
// first device whose handle it is; entries of no open device are left
// out), or "None" when none is left.
void formatTrackPortSummary(const TrackRecord& track, char* out, std::size_t size);

// Replaces item 0 of the port chooser (the summary) by `summary`, selects it
// and makes it the shown text.
void showPortSummary(const char* summary);
