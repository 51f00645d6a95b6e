/*
 * Keeps one copy of the loading steps and replaces it whole.
 */
#include "song/load_handoff.h"

namespace {
LoadHandoff registered;
}

void setLoadHandoff(const LoadHandoff& handoff) {
    registered = handoff;
}

const LoadHandoff& loadHandoff() {
    return registered;
}
