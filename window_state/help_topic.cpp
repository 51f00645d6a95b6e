/*
 * Opens a help topic by number, directly or on F1.
 */
#include "window_state/help_topic.h"

#include "platform/user/help.h"
#include "window_state/controls.h"

void showHelpTopic(DWORD context) {
    WinHelp(mainWindow, platform::HelpFilePath(workDir).c_str(), HELP_CONTEXT, context);
}

bool helpKey(UINT msg, WPARAM wParam, DWORD context) {
    // False leaves the message for the caller to handle.
    if (msg != WM_KEYDOWN || wParam != VK_F1) return false;
    showHelpTopic(context);
    return true;
}
