// WinHelp: the program's help is an HTML file that a help viewer shows (our
// own Qt text browser in the program, a recording viewer in tests). A
// context number is the anchor "ctxN" of the file, the contents its anchor
// "contents"; HELP_QUIT closes the viewer.
#pragma once

#include "platform/user/user.h"

#include <string>

constexpr UINT HELP_CONTEXT = 0x0001;  // data: the context number
constexpr UINT HELP_QUIT = 0x0002;     // the program needs no more help
constexpr UINT HELP_CONTENTS = 0x0003; // the file's first topic

// Shows `helpFile` at the topic the command names. A file that cannot be read
// is reported in a message box and gives FALSE; so does an unknown command.
BOOL WinHelp(HWND owner, const char* helpFile, UINT command, DWORD data);

namespace platform {

// The program's help file in its program directory.
std::string HelpFilePath(const std::string& programDir);

namespace user {

struct HelpRequest {
    HWND owner = nullptr;
    std::string file;   // the help file
    std::string anchor; // the topic ("contents", "ctx27")
};

class HelpViewer {
  public:
    virtual ~HelpViewer() = default;
    // Shows the topic, raising the viewer when it is open already.
    virtual void show(const HelpRequest& request) = 0;
    // Closes the viewer if it is open.
    virtual void quit() = 0;
};

// Installs `viewer` (not owned); null: help requests do nothing. Returns the
// previous one.
HelpViewer* SetHelpViewer(HelpViewer* viewer);

} // namespace user
} // namespace platform
