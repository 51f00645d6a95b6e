// The Synth Settings dialog: the built-in synth's SoundFont, reverb, chorus,
// gain and polyphony, kept in the profile's [Devices] section. Set applies
// them to the open synth at once (a new SoundFont loads off the window
// thread) and to every later start.
#pragma once

#include "platform/user/user.h"

// The dialog procedure of "SynthDlg".
INT_PTR SYNTHBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
