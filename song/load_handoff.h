// What song loading hands to the layers above it: the file length for its
// display, the new song for playback, its first tempo for the tempo display,
// and its messages; the song record plays through playback's port table. The
// program sets these steps once at start-up (setLoadHandoff); the loader
// calls them through this table and never includes the layers above.
#pragma once

#include "shared/records.h"

// Shows a message box's text and title; returns the button pressed.
using MessageStep = int (*)(HWND owner, const char* text, const char* title, UINT flags);

struct LoadHandoff {
    PortTable* portTable = nullptr; // the song record's port table, bound with it
    void (*resetPlayState)(SongHeader* song) = nullptr;
    void (*showTempo)(int bpm) = nullptr;
    void (*showFileLength)(const char* text) = nullptr;
    // The load's warnings and its question; null: the platform's MessageBox.
    MessageStep showMessage = nullptr;
};

// Replaces the steps; a null step is skipped (showMessage: see above).
void setLoadHandoff(const LoadHandoff& handoff);
const LoadHandoff& loadHandoff();
