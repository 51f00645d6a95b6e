// The help viewer of the program: a window of its own with a text browser
// that shows the HTML help file at a topic's anchor.
#pragma once

namespace platform::qt {

// Makes the viewer the one WinHelp uses (Install does it).
void InstallHelpViewer();

} // namespace platform::qt
