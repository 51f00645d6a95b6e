#include "songlist/file_selection.h"

#include "songlist/song_list.h"

#include <string>
#include <unistd.h>

std::string songDir;

int ChangeToSongDirectory(const char* path) {
    if (!path || !*path) return 0;
    const std::string directory = DirectoryOf(path);
    if (directory.empty()) return 0;
    return chdir(directory.c_str()) == 0 ? 0 : -1;
}

void ShowSongTitle(HWND hwnd, const char* name) {
    const std::string title = std::string("QUARN - [") + (name && *name ? name : "Untitled") + "]";
    SetWindowText(hwnd, title.c_str());
}
