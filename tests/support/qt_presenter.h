// The Qt presenter off screen for tests that show windows (the test program
// links quarn_qt).
#pragma once

#include "platform/qt/presenter.h"

#include <cstdlib>

namespace testsupport {

// Installs the presenter once per process with an off-screen display.
inline bool installOffscreenPresenter() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "quarn-tests";
    static char* argv[] = {name, nullptr};
    return platform::qt::Install(argc, argv);
}

} // namespace testsupport
