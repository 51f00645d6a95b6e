// A second start's activation, carried to the running copy: the X11
// start-up notification that the desktop began for it is ended (the second
// start shows no window of its own), and a Wayland activation token is
// offered to Qt for the raise that follows.
#pragma once

#include "platform/user/user.h"

#include <string>

namespace desktop {

// The hand-off's activation step (setActivationStep).
void activateFromSecondStart(HWND window, const std::string& activationToken,
                             const std::string& startupId);

// The X11 message that ends the start-up notification `startupId`; empty
// for an id that a message cannot carry (a quote or a control byte).
std::string startupRemoveMessage(const std::string& startupId);

} // namespace desktop
