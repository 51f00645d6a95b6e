// Tempo and bar/beat position: the displays the engine drives, the user's
// tempo, seeking, and the scrollbar step helper every scrollbar uses.
#pragma once

#include "platform/user/user.h"

#include <cstdint>

extern std::uint32_t lastShownBeat;
extern std::uint32_t lastSeekBeat;
extern WORD positionDragging;
// Counts the seeks of playback, so that observers are told of each.
extern std::uint32_t seekSerial;

// New position of `scrollbar` for a WM_HSCROLL, or 0 when the message is not
// from that scrollbar.
int ScrollStep(HWND scrollbar, UINT code, LPARAM lParam, int minimum, int maximum);
void ShowTempo(int bpm);
void SetTempoFromUser(int bpm);
void ResetBarBeat();
void ShowPosition(DWORD ticks);
void ShowBeat(std::uint32_t beat);
// Moves playback to the start of `beat` (1-based), with the tempo in force
// there unless the user set the tempo.
void SeekToBeat(std::uint32_t beat);

// The WM_HSCROLL branches of the two scrollbars (scroll code, lParam as the
// message has them). Lines, pages and the thumb move the display; the tempo
// is set, and playback moved to the beat, when the user lets go.
void tempoScrolled(UINT code, LPARAM lParam);
void positionScrolled(UINT code, LPARAM lParam);
