// What the transport shows, through the screen of the program above it. The
// program sets these steps once at start-up; a null step does what its line
// says.
#pragma once

#include "song/load_handoff.h"

struct TransportScreen {
    // The tracks' ports changed: the track table is drawn again. Null: nothing.
    void (*tracksChanged)() = nullptr;
    // The ports' state changed (a device finished loading or failed): the
    // port chooser shows them again. Null: no window watches them.
    void (*portsChanged)() = nullptr;
    // The tempo display shows `bpm` as `text`. Null: the main window's tempo
    // text shows it.
    void (*showTempo)(int bpm, const char* text) = nullptr;
    // Messages of playback (ports, timer). Null: the platform's MessageBox.
    MessageStep showMessage = nullptr;
};

// Replaces the steps.
void setTransportScreen(const TransportScreen& screen);
const TransportScreen& transportScreen();

// Shows a message of playback through the screen; returns the answer.
int showTransportMessage(HWND owner, const char* text, const char* title, UINT flags);

// The steps song loading hands each song to playback through: the port
// table, ResetPlayState, ShowTempo and the main window's file length text.
LoadHandoff playbackHandoff();
