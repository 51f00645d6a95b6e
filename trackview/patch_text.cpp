/*
 * Builds the text that names a program. The lookup is a replaceable step, so without one the name
 * stays the empty string set beforehand, and the label is then just its prefix.
 */
#include "trackview/patch_text.h"

#include "trackview/display_text.h"

#include <cstdio>
#include <cstring>

namespace {
TrackViewScreen screenSteps;
}

void setTrackViewScreen(const TrackViewScreen& screen) {
    screenSteps = screen;
}

void patchNameOf(int program, char* name, std::size_t size) {
    if (size == 0) return;
    name[0] = '\0';
    if (screenSteps.patchName) screenSteps.patchName(program, name, size);
}

void formatPatchLabel(int program, const char* name, char* out, std::size_t size) {
    if (size == 0) return;
    // Program 0 gives "   1 (A1): " and program 127 gives " 128 (P8): ", since 127 / 8 is 15 and
    // 127 % 8 is 7.
    const int written =
        std::snprintf(out, size, " %3d (%c%d): ", program + 1, 'A' + program / 8, program % 8 + 1);
    if (written < 0 || static_cast<std::size_t>(written) >= size) return;
    // The name is already shown text (UTF-8); this only cuts it whole.
    displayText(name, std::strlen(name), out + written, size - static_cast<std::size_t>(written));
}
