// The Mixer App command: starts the user's mixer program, asking for it the
// first time and again when it cannot be started.
#pragma once

#include "platform/user/user.h"

// Command 60. The program kept as Config/MixerApp starts at once (without a
// shell); with none kept, or one that fails to start (told in a message
// box that offers another), a browse dialog of executable files chooses it,
// and it is kept quoted.
void StartMixerApp(HWND hwnd);
