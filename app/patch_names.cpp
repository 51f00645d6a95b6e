#include "app/patch_names.h"

#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/user/message_box.h"
#include "trackview/display_text.h"
#include "trackview/patch_text.h"
#include "window_state/controls.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kPrograms = 128;

// The file image and where each name lies in it; a program without a line
// has length 0.
struct PatchNamesImage {
    HGLOBAL block = nullptr;
    const char* bytes = nullptr;
    std::int32_t start[kPrograms] = {};
    std::int32_t length[kPrograms] = {};
};
PatchNamesImage names;

void releaseNames() {
    if (names.block) {
        GlobalUnlock(names.block);
        GlobalFree(names.block);
    }
    names = PatchNamesImage{};
}

// The file's length when it is a regular file that opens for reading, else 0.
DWORD fileSize(const std::string& path, HFILE* file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return 0;
    *file = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    if (*file == HFILE_ERROR) return 0;
    const LONG end = _llseek(*file, 0, FILE_END);
    _llseek(*file, 0, FILE_BEGIN);
    return end > 0 ? static_cast<DWORD>(end) : 0;
}

// Reads the whole file into a new block; 0 bytes for a file that is missing,
// empty, too large or does not read completely.
DWORD readNamesFile(const std::string& path) {
    HFILE file = HFILE_ERROR;
    const DWORD size = fileSize(path, &file);
    DWORD read = 0;
    if (size > 0 && size <= kLargestPatchNamesFile) {
        names.block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        void* bytes = names.block ? GlobalLock(names.block) : nullptr;
        if (bytes) {
            names.bytes = static_cast<const char*>(bytes);
            const UINT got = _lread(file, bytes, size);
            if (got == size) read = size;
        }
    }
    if (file != HFILE_ERROR) _lclose(file);
    return read;
}

// Finds the lines: each ends with LF, a CR before the LF is not part of the
// name. A last line without a line end still counts.
void indexLines(DWORD size) {
    DWORD position = 0;
    for (int p = 0; p < kPrograms && position < size; ++p) {
        DWORD end = position;
        while (end < size && names.bytes[end] != '\n')
            ++end;
        DWORD nameEnd = end;
        if (nameEnd > position && end < size && names.bytes[nameEnd - 1] == '\r') --nameEnd;
        names.start[p] = static_cast<std::int32_t>(position);
        names.length[p] = static_cast<std::int32_t>(nameEnd - position);
        position = end + 1;
    }
}

} // namespace

int LoadPatchNames(const char* profile) {
    releaseNames();
    char name[4096] = {};
    GetPrivateProfileString("Config", "PatchNames", "", name, sizeof name, profile);
    if (name[0] == '\0') {
        WritePrivateProfileString("Config", "PatchNames", "gmsnds.tab", profile);
        std::snprintf(name, sizeof name, "%s", "gmsnds.tab");
    }
    // An absolute name is used as it is; only a relative one lies in the
    // program directory.
    const std::string path = name[0] == '/' ? std::string(name) : workDir + "/" + name;
    const DWORD read = readNamesFile(path);
    if (read == 0) {
        releaseNames();
        MessageBox(nullptr, "No Sound-Names ", "ERROR", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    indexLines(read);
    return 1;
}

void PatchName(int program, char* buffer, std::size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    if (!names.bytes || program < 0 || program >= kPrograms) return;
    displayText(names.bytes + names.start[program], static_cast<std::size_t>(names.length[program]),
                buffer, size);
}

void patchLabel(int program, char* buffer, std::size_t size) {
    char name[250];
    PatchName(program, name, sizeof name);
    formatPatchLabel(program, name, buffer, size);
}

void fillPatchCombo(HWND combo) {
    for (int p = 0; p < kPrograms; ++p) {
        char label[250];
        patchLabel(p, label, sizeof label);
        SendMessage(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(label));
    }
}
