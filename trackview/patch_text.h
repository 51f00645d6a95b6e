// Patch labels and the names behind them. The names belong to the program's
// patch names table, which the program hands to the track view at start-up.
#pragma once

#include <cstddef>

// What the track view takes from the program above it.
struct TrackViewScreen {
    // The name of `program` in `name` (`size` bytes); null: every name is empty.
    void (*patchName)(int program, char* name, std::size_t size) = nullptr;
};

// Replaces the steps.
void setTrackViewScreen(const TrackViewScreen& screen);

// The shown name of `program` in `name` (`size` bytes), cut to fit; empty
// without a lookup.
void patchNameOf(int program, char* name, std::size_t size);

// " %3d (%c%d): %s": the program's number from 1, its group (A1 to P8) and
// `name`, cut at a character boundary to fit `size` bytes.
void formatPatchLabel(int program, const char* name, char* out, std::size_t size);
