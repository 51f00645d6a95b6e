// The lyrics window: a window of its own beside the main window, showing the
// loaded song's title, the line being sung and the next one, large, the
// part already sung in another colour, and the whole text below. It follows
// the position the engine has reached, read on the window thread from the
// window's own timer. Its state (shown, place, size, font size) is kept in
// the profile's section Lyrics.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

#include <cstddef>

// Opens the window when it is closed, closes it when it is open (the menu
// command "Lyr&ics", Ctrl+L).
void toggleLyricsWindow(HWND owner);

// Opens the window when the profile says it was shown last.
void restoreLyricsWindow(HWND owner);

// Closes the window with the main window, keeping "shown" as it is.
void closeLyricsWindowWithOwner();

// The window, or null while it is closed.
HWND lyricsWindowHandle();

// What the window shows now: the syllables sung and the lines in the large
// rows (index into the song's lines; the line count for none).
struct LyricsShown {
    std::size_t sung = 0;
    std::size_t current = 0;
    std::size_t next = 0;
};
LyricsShown lyricsShown();

// The colour of the part already sung.
constexpr COLORREF kLyricsSungColour = RGB(0, 90, 210);
