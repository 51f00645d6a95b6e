// The user's changes to the selected track: its channel, patch, volume, pan
// and output ports, sent at once and kept in the track record, where the
// engine applies them to every message of the track it plays. Also the
// copies of played program changes, pans and volumes into the tracks, so
// that the table and the detail area show what is playing.
#pragma once

#include "platform/user/user.h"

// Handlers of the three choosers' notifications (the high word of lParam of
// WM_COMMAND).
void ChannelComboChanged(UINT code);
void PatchComboChanged(UINT code);
void PortComboChanged(UINT code);

// The WM_HSCROLL branches of the volume and pan scrollbars (scroll code and
// lParam as the message has them). The label follows the thumb; the value is
// applied when the user lets go.
void volumeScrolled(UINT code, LPARAM lParam);
void panScrolled(UINT code, LPARAM lParam);

// Sends the track's stored patch to every selected device and marks it as
// the user's.
void ApplyPatch(int track);
// Apply position - 1 as the selected track's volume (controller 7) or pan
// (controller 10).
void ApplyVolume(int position);
void ApplyPan(int position);

// "Retake File-Values": the song's own tempo, patch, volume and pan events
// count again from the next one played.
void RetakeFileValues();

// A program change, pan or volume the engine sent for `track`, copied into
// the track for display. A value the user overrides stays the user's.
void ShowPlayedPatch(int track, int program);
void ShowPlayedPan(int track, int value);
void ShowPlayedVolume(int track, int value);
