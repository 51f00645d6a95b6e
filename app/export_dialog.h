// File > Export Audio: the loaded song (with the user's track settings), or
// every song of the song list, rendered into WAV, FLAC or Ogg Vorbis files
// with the synth's current settings, while a progress dialog shows the
// song, the percent done and the time left, and Cancel ends it.
#pragma once

#include "platform/user/user.h"

#include <string>
#include <vector>

// Command 95.
void ExportAudio(HWND hwnd);
// The progress dialog's procedure ("ExportDlg").
INT_PTR EXPORTBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// quarn-play --track values for what the user set on the loaded song's
// tracks: channel, patch, volume and pan overrides and mutes.
std::vector<std::string> trackSettingsOfLoadedSong();
