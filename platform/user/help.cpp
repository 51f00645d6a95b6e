/*
 * Turns a help command into a file and an anchor for the installed viewer. The file is checked
 * before the viewer, so an unreadable one is reported even when no viewer is installed.
 */
#include "platform/user/help.h"

#include "platform/user/message_box.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<platform::user::HelpViewer*> viewer{nullptr};

// Opens and closes the file, so that the viewer is asked only for a file
// that can be read; the reason otherwise.
bool Readable(const char* path, std::string* reason) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}
} // namespace

BOOL WinHelp(HWND owner, const char* helpFile, UINT command, DWORD data) {
    platform::user::HelpViewer* v = viewer.load();
    // Handled before the file checks, so quitting needs no file name and succeeds without a
    // viewer.
    if (command == HELP_QUIT) {
        if (v) v->quit();
        return TRUE;
    }
    if (command != HELP_CONTEXT && command != HELP_CONTENTS) return FALSE;
    std::string reason;
    if (!helpFile || !Readable(helpFile, &reason)) {
        const std::string text = std::string("The help file ") + (helpFile ? helpFile : "") +
                                 " cannot be opened: " + (helpFile ? reason : "no name") + ".";
        MessageBox(owner, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!v) return FALSE;
    platform::user::HelpRequest request;
    request.owner = owner;
    request.file = helpFile;
    // A context number of 27 gives "ctx27"; for the contents, data is ignored.
    request.anchor = command == HELP_CONTENTS ? "contents" : "ctx" + std::to_string(data);
    v->show(request);
    return TRUE;
}

namespace platform {

std::string HelpFilePath(const std::string& programDir) {
    return programDir + "/quarn-help.html";
}

namespace user {
// The caller keeps ownership of both viewers: the new one must outlive its installation, and the
// previous one is handed back for restoring.
HelpViewer* SetHelpViewer(HelpViewer* next) {
    return viewer.exchange(next);
}
} // namespace user
} // namespace platform
