// The file dialogs: GetOpenFileName, GetSaveFileName and CommDlgExtendedError.
// The dialog itself is shown by a file dialog presenter (Qt's file dialog in
// the program, a scripted one in tests and tools); this layer turns the
// record into a request and the presenter's answer into the record's fields.
//
// A multiple selection (OFN_ALLOWMULTISELECT with more than one file) fills
// lpstrFile with the folder, a NUL, each name followed by a NUL, and one more
// NUL: no path holds a NUL, so it cannot be mistaken for one path. A single
// file is its full path followed by two NULs.
#pragma once

#include "platform/user/user.h"

#include <optional>
#include <string>
#include <vector>

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
// The open dialog lists only the files the user may run (and the folders).
constexpr DWORD OFN_EXECUTABLES = 0x00100000;

// CommDlgExtendedError codes.
constexpr DWORD CDERR_INITIALIZATION = 0x0002; // no record or no file buffer
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAME {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    // Pairs of description and pattern ("*.mid", or several as "*.mid;*.kar"),
    // each NUL-terminated, the list ended by one more NUL.
    const char* lpstrFilter = nullptr;
    char* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0; // 1-based; the dialog returns the one chosen
    char* lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    char* lpstrFileTitle = nullptr; // the chosen file's name without its folder
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;              // where the (first) name starts in lpstrFile
    WORD nFileExtension = 0;           // where its extension starts (0: none)
    const char* lpstrDefExt = nullptr; // added (with its dot) to a name without one
    LPARAM lCustData = 0;
    void* lpfnHook = nullptr;
    const char* lpTemplateName = nullptr;
};

// Non-zero when the user chose a file and it fitted the record's buffer.
// Zero for a cancel (CommDlgExtendedError then gives 0) or a failure (it
// gives the code). GetSaveFileName adds lpstrDefExt to a name without an
// extension and, with OFN_OVERWRITEPROMPT, asks before an existing file is
// replaced (No shows the dialog again).
BOOL GetOpenFileName(OPENFILENAME* record);
BOOL GetSaveFileName(OPENFILENAME* record);
// The error of the calling thread's last file dialog, 0 when none.
DWORD CommDlgExtendedError();

namespace platform::user {

struct FileDialogRequest {
    HWND owner = nullptr;
    bool save = false;
    bool multiple = false;
    bool executables = false;          // list only files the user may run
    std::string title;                 // empty: the dialog's own
    std::string initialDir;            // empty: the current folder
    std::string initialName;           // a name the dialog proposes
    std::vector<std::string> filters;  // "description (patterns)" rows, in order
    std::vector<std::string> patterns; // their patterns, as "*.mid;*.kar"
    int filterIndex = 0;               // 0-based
};

struct FileDialogAnswer {
    std::vector<std::string> paths; // absolute paths; several only for `multiple`
    int filterIndex = 0;            // the filter in use when the user chose
};

class FileDialogPresenter {
  public:
    virtual ~FileDialogPresenter() = default;
    // The user's choice, or nothing when the dialog was cancelled.
    virtual std::optional<FileDialogAnswer> choose(const FileDialogRequest& request) = 0;
};

// Installs `presenter` (not owned); null: every dialog is cancelled. Returns
// the previous one.
FileDialogPresenter* SetFileDialogPresenter(FileDialogPresenter* presenter);

} // namespace platform::user
