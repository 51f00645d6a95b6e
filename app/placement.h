// The main window's place and size: read from the profile at start, kept on
// the screen, and saved when the window is destroyed.
#pragma once

#include "platform/user/user.h"

struct Placement {
    int x, y, width, height;
};

// Section MainWindow, keys x, y, w, h (defaults 20, 20, 620, 300).
Placement readPlacement(const char* profile);

// The placement to create the window with: a size that is not positive
// takes its default, a size larger than the screen is lowered to it, and
// the window is moved so that it lies on the screen (a placement saved on a
// larger screen would otherwise open the window out of view).
Placement clampPlacementForScreen(Placement p, int screenWidth, int screenHeight);

// Writes the keys of the rectangle `outer` (screen coordinates) that differ
// from the remembered windowX/Y/Width/Height, clamped to the screen, in one
// write, and updates the remembered values.
void savePlacement(const char* profile, const RECT& outer);
