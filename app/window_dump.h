// The window inspector (--dump-windows): the main window's tree written to a
// file, one line per window in creation order, depth first, and one line per
// item of each list box and combobox.
#pragma once

#include "platform/user/user.h"

#include <string>

// The tree under and including `root`.
std::string describeWindows(HWND root);
// Writes describeWindows(root) to `path`; false when the file cannot be written.
bool dumpWindows(HWND root, const char* path);
