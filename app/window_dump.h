// The window inspector (--dump-windows): the main window's tree written to a
// file, one line per window in creation order, depth first, and one line per
// item of each list box and combobox.
#pragma once

#include "platform/user/user.h"

#include <string>

// The tree under and including `root`.
std::string DescribeWindows(HWND root);
// Writes DescribeWindows(root) to `path`; false when the file cannot be written.
bool DumpWindows(HWND root, const char* path);
