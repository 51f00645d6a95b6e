#include "app/window_dump.h"

#include "shared/text_escape.h"

#include <cstdio>
#include <vector>

namespace {

struct Children {
    HWND parent;
    std::vector<HWND> windows;
};

BOOL CALLBACK collectChild(HWND hwnd, LPARAM context) {
    auto* c = reinterpret_cast<Children*>(context);
    if (GetParent(hwnd) == c->parent) c->windows.push_back(hwnd);
    return TRUE;
}

std::string textOf(HWND hwnd) {
    const int length = GetWindowTextLength(hwnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    appendEscapedText(out, text.data(), text.size());
    out += '"';
}

bool classIs(const char* cls, const char* name) {
    for (; *cls && *name; ++cls, ++name)
        if ((*cls | 0x20) != (*name | 0x20)) return false;
    return *cls == *name;
}

// The items of a list box or a combobox, with their selection marks.
void appendItems(std::string& out, HWND hwnd, const char* cls) {
    const bool list = classIs(cls, "listbox");
    if (!list && !classIs(cls, "combobox")) return;
    const UINT countMsg = list ? LB_GETCOUNT : CB_GETCOUNT;
    const UINT lengthMsg = list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    const UINT textMsg = list ? LB_GETTEXT : CB_GETLBTEXT;
    const auto count = SendMessage(hwnd, countMsg, 0, 0);
    const auto current = SendMessage(hwnd, list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessage(hwnd, lengthMsg, static_cast<WPARAM>(i), 0);
        std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
        SendMessage(hwnd, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        out += "  item " + std::to_string(i) + ' ';
        appendQuoted(out, text);
        const bool selected =
            list ? SendMessage(hwnd, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0 : i == current;
        if (selected) out += " selected";
        out += '\n';
    }
}

void describe(std::string& out, HWND hwnd) {
    char cls[64] = {};
    GetClassName(hwnd, cls, sizeof cls);
    RECT r{};
    GetWindowRect(hwnd, &r);
    HWND parent = GetParent(hwnd);
    if (parent) {
        // Children are placed in their parent's client coordinates.
        POINT origin{0, 0};
        ClientToScreen(parent, &origin);
        r.left -= origin.x;
        r.right -= origin.x;
        r.top -= origin.y;
        r.bottom -= origin.y;
    }
    out += "window ";
    out += cls;
    out += " id=" + std::to_string(GetDlgCtrlID(hwnd));
    out += " rect=" + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' +
           std::to_string(r.right - r.left) + ',' + std::to_string(r.bottom - r.top);
    out += " visible=";
    out += IsWindowVisible(hwnd) ? '1' : '0';
    out += " text=";
    appendQuoted(out, textOf(hwnd));
    out += '\n';
    appendItems(out, hwnd, cls);

    Children children{hwnd, {}};
    EnumChildWindows(hwnd, collectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND c : children.windows)
        describe(out, c);
}

} // namespace

std::string DescribeWindows(HWND root) {
    std::string out;
    if (IsWindow(root)) describe(out, root);
    return out;
}

bool DumpWindows(HWND root, const char* path) {
    const std::string text = DescribeWindows(root);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "quarn: cannot write the window dump to %s\n", path);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}
