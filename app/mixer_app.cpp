#include "app/mixer_app.h"

#include "platform/kernel/exec.h"
#include "platform/kernel/profile.h"
#include "platform/user/common_dialog.h"
#include "platform/user/message_box.h"
#include "songlist/file_selection.h"
#include "songlist/song_list.h"
#include "window_state/controls.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kFilter[] = "Mixer Application  (programs)\0*\0";
constexpr std::size_t kCommandSize = 4096;
constexpr char kProgramFolder[] = "/usr/bin"; // where the system keeps its programs

// Where the chooser opens: the folder of the mixer chosen last (the kept
// command line's program), else the system's program folder.
std::string mixerFolder(const std::string& commandLine) {
    const std::vector<std::string> words = platform::SplitCommandLine(commandLine);
    struct stat st {};
    if (!words.empty() && words.front().find('/') != std::string::npos) {
        const std::string folder = DirectoryOf(words.front());
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
    }
    return kProgramFolder;
}

// The browse dialog; the chosen program, quoted, is kept and returned
// (empty when the user chose none).
std::string browseForMixer(HWND hwnd, const std::string& last) {
    std::string command;
    const std::string folder = mixerFolder(last);
    if (fileNameBuffer) {
        OPENFILENAME record{};
        InitFileDialog(hwnd, &record);
        record.lpstrFilter = kFilter;
        record.Flags = OFN_HIDEREADONLY | OFN_EXECUTABLES;
        record.lpstrTitle = "Browse for Mixer Application.";
        record.nMaxFile = static_cast<DWORD>(kListBufferSize);
        record.lpstrInitialDir = folder.c_str();
        std::memset(fileNameBuffer, 0, kListBufferSize);
        if (ChooseOpenFile(hwnd, 1, fileNameBuffer, nullptr, &record)) {
            command = platform::QuoteWord(fileNameBuffer);
            WritePrivateProfileString("Config", "MixerApp", command.c_str(), profilePath.c_str());
        }
    }
    ShowFileDialogError();
    InvalidateRect(hwnd, &activityRect, FALSE);
    return command;
}

// The command line of the kept value. The profile gives a value in quotes
// without them, so the kept program with blanks in its path comes back
// bare: a value that names a file as a whole is that one program.
std::string commandLineOf(const std::string& kept) {
    struct stat st {};
    return !kept.empty() && ::stat(kept.c_str(), &st) == 0 && S_ISREG(st.st_mode)
               ? platform::QuoteWord(kept)
               : kept;
}

// Tells the user the mixer did not start; true when they want to choose
// another.
bool offerAnother(HWND hwnd, const std::string& command) {
    const std::string text = "The mixer application could not be started:\n" + command + "\n(" +
                             platform::LastExecError() + ")\n\nChoose another one?";
    return MessageBox(hwnd, text.c_str(), "Mixer App", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

} // namespace

void StartMixerApp(HWND hwnd) {
    char stored[kCommandSize] = {};
    GetPrivateProfileString("Config", "MixerApp", "", stored, sizeof stored, profilePath.c_str());
    std::string command = commandLineOf(stored);
    std::string last = command;
    for (;;) {
        if (command.empty()) command = browseForMixer(hwnd, last);
        if (command.empty() || WinExec(command.c_str(), SW_SHOWNORMAL) > 31) return;
        if (!offerAnother(hwnd, command)) return;
        last = command;
        command.clear();
    }
}
