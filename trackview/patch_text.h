// Patch labels and the names behind them. The names belong to the program's
// patch names table, which registers its lookup here.
#pragma once

#include <cstddef>

using PatchNameLookup = void (*)(int program, char* name, std::size_t size);

// Replaces the lookup; null: every name is empty.
void setPatchNameLookup(PatchNameLookup lookup);

// The shown name of `program` in `name` (`size` bytes), cut to fit; empty
// without a lookup.
void patchNameOf(int program, char* name, std::size_t size);

// " %3d (%c%d): %s": the program's number from 1, its group (A1 to P8) and
// `name`, cut at a character boundary to fit `size` bytes.
void formatPatchLabel(int program, const char* name, char* out, std::size_t size);
