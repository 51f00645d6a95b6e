// MPRIS 2 on the session bus: the desktop's player controls (media keys,
// panel applets, playerctl) drive the main window through the same commands
// as its buttons, and are told what changes. Everything runs on the window
// thread, in Qt's event loop.
#pragma once

namespace desktop {

// Takes "org.mpris.MediaPlayer2.quarn" (or, when another copy holds it,
// "org.mpris.MediaPlayer2.quarn.instance<pid>") and serves the player
// there. Without a session bus nothing happens and nothing is said. Call
// once Qt's application object exists.
void startMpris();

} // namespace desktop
