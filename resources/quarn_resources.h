// The program's resources: the menu "QUARN", the dialog templates, the icon
// "Quarn", the picture "Quarn" and the animation frames "t0" to "t3". The program registers them
// once at start, before it registers its window class.
#pragma once

#include "platform/user/resource.h"
#include "resources/dialog_ids.h"
#include "trackview/port_dialog.h"

#include <cstdint>
#include <vector>

// Registers every resource of the program with the window and drawing layers.
void registerQuarnResources();

// The main window's menu bar, named "QUARN".
platform::user::MenuTemplate quarnMenu();

// The Timer Settings dialog "TimerDlg" (control ids in dialog_ids.h).
platform::user::DialogTemplate timerDialog();
// The About box "SMFAboutBox" and the splash "SMFIntroBox".
platform::user::DialogTemplate aboutDialog();
platform::user::DialogTemplate splashDialog();

// The port selection dialog, named "PortsDlg": list box 102 (several
// selections, kPortListId), Set (1) and Cancel (2).
platform::user::DialogTemplate portsDialog();
// The Synth Settings dialog "SynthDlg" (control ids in dialog_ids.h).
platform::user::DialogTemplate synthDialog();
// The progress of File > Export Audio, "ExportDlg" (modeless).
platform::user::DialogTemplate exportDialog();
// The delay dialog, named "DelayDlg": scrollbar 115, the edit field 116
// that shows the delay, Set (1) and Cancel (2).
platform::user::DialogTemplate delayDialog();

// A picture: width x height pixels, row by row from the top, 0xAARRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

constexpr int kAnimationFrames = 4;
constexpr int kFrameSize = 36;
// Animation frame `frame` (0 to 3): a metronome whose arm swings left,
// upright, right, upright; 16 colours.
Picture animationFrame(int frame);
// The program icon, 32 x 32: a quaver on a blue tile.
Picture quarnIcon();
// The picture "Quarn" of the About box and the splash, 265 x 128 in 16
// colours: a staff with a run of quavers above a keyboard.
constexpr int kPictureWidth = 265;
constexpr int kPictureHeight = 128;
Picture quarnPicture();
