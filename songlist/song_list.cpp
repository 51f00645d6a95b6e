#include "songlist/song_list.h"

#include <string>
#include <string_view>
#include <vector>

int FindSong(HWND list, const char* path) {
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    std::vector<char> text;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i),
                    reinterpret_cast<LPARAM>(text.data()));
        if (std::string_view(text.data()) == path) {
            SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return static_cast<int>(i);
        }
    }
    return -1;
}

int appendSong(HWND list, const char* path) {
    SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(path));
    const LRESULT last = SendMessage(list, LB_GETCOUNT, 0, 0) - 1;
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(last), 0);
    return static_cast<int>(last);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    std::string directory = path.substr(0, slash);
    // "a//b.mid": the separator run belongs to the separator.
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}
