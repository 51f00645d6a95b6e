// The program (patch) names, read once from the names file in the program
// directory (profile key Config/PatchNames, default "gmsnds.tab").
#pragma once

#include "platform/win_types.h"

#include <cstddef>

// Largest names file that is read; a larger one is refused.
constexpr DWORD kLargestPatchNamesFile = 32000;

// Loads the names file named in the profile at `profilePath` (a relative name
// is taken in workDir; an absolute one as it is) and indexes its lines.
// Writes "gmsnds.tab" as the key when the profile has none. Returns 1, or 0
// after the message "No Sound-Names " when the file is missing, empty or
// larger than kLargestPatchNamesFile.
int LoadPatchNames(const char* profilePath);

// The shown name of program `program` (0 to 127) in `buffer` (`size` bytes),
// zero-terminated and cut to fit; empty for a program without a line in the
// file, a program out of range, or before the names are loaded.
void PatchName(int program, char* buffer, std::size_t size);

// The list entry of program `program`, " %3d (%c%d): %s" with its number,
// group and name, cut to fit `size` bytes.
void patchLabel(int program, char* buffer, std::size_t size);

// Appends the 128 labels to the patch chooser in program order, so that the
// item index is the program number.
void fillPatchCombo(HWND combo);
