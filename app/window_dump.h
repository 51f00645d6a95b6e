// The window inspector (--dump-windows): the main window's tree written to a
// file, one line per window in creation order, depth first (the top window
// with its client size, scrollbars with their position and range, list boxes
// with their first row shown), one line
// per item of each list box and combobox, and a last line naming the window
// that has the focus.
#pragma once

#include "platform/user/user.h"

#include <string>

// The tree under and including `root`.
std::string describeWindows(HWND root);
// Writes describeWindows(root) to `path`; false when the file cannot be written.
bool dumpWindows(HWND root, const char* path);
