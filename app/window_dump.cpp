/*
 * Describes a window and its descendants as text, for writing to a file. describe appends one line
 * per window to a single growing string, then the items of a list or combo box, then calls itself
 * for the children. describeWindows adds a last line for the focus if it lies in the tree, and
 * dumpWindows stores the result.
 */
#include "app/window_dump.h"

#include "platform/user/presenter.h"
#include "shared/text_escape.h"

#include <cstdio>

namespace {

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    appendEscapedText(out, text.data(), text.size());
    out += '"';
}

void describe(std::string& out, HWND hwnd) {
    platform::user::WindowInfo info;
    // A window without information adds nothing, and its children are skipped with it.
    if (!platform::user::GetWindowInfo(hwnd, &info)) return;
    // Written as position and size: left 10, top 20, right 110, bottom 70 gives
    // "rect=10,20,100,50".
    const RECT& r = info.rect;
    out += "window " + info.className + " id=" + std::to_string(info.id) +
           " rect=" + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' +
           std::to_string(r.right - r.left) + ',' + std::to_string(r.bottom - r.top) +
           " visible=" + (info.visible ? "1" : "0") + " text=";
    appendQuoted(out, info.text);
    platform::user::ScrollState scroll;
    if (info.kind == platform::user::Kind::ScrollBar &&
        platform::user::GetScrollState(hwnd, SB_CTL, &scroll))
        out += " pos=" + std::to_string(scroll.pos) + " range=" + std::to_string(scroll.min) + ',' +
               std::to_string(scroll.max);
    // Only a window without a parent gets its client size; right and bottom serve as width and
    // height because a client area starts at 0,0.
    if (!info.parent)
        out += " client=" + std::to_string(info.client.right) + ',' +
               std::to_string(info.client.bottom);
    if (info.kind == platform::user::Kind::ListBox)
        out += " top=" + std::to_string(SendMessage(hwnd, LB_GETTOPINDEX, 0, 0));
    out += '\n';
    if (info.kind == platform::user::Kind::ListBox || info.kind == platform::user::Kind::ComboBox) {
        int i = 0;
        for (const platform::user::ListItem& item : platform::user::ListItems(hwnd)) {
            out += "  item " + std::to_string(i++) + ' ';
            appendQuoted(out, item.text);
            if (item.selected) out += " selected";
            out += '\n';
        }
    }
    // Depth first: a child's whole subtree comes before its next sibling, and nothing in the lines
    // marks the depth.
    for (HWND child : platform::user::ChildrenOf(hwnd))
        describe(out, child);
}

} // namespace

std::string describeWindows(HWND root) {
    std::string out;
    describe(out, root);
    // The window with the focus, when it is one of the tree's.
    platform::user::WindowInfo focus;
    // Climbs from the focused window through its parents until it meets root; if it never does, no
    // focus line is written.
    for (HWND h = GetFocus(); h && platform::user::GetWindowInfo(h, &focus); h = focus.parent)
        if (h == root) {
            // The climb has overwritten `focus` with root's data, so the focused window is read
            // again.
            platform::user::GetWindowInfo(GetFocus(), &focus);
            out += "focus " + focus.className + " id=" + std::to_string(focus.id) +
                   " rect=" + std::to_string(focus.rect.left) + ',' +
                   std::to_string(focus.rect.top) + '\n';
            break;
        }
    return out;
}

bool dumpWindows(HWND root, const char* path) {
    const std::string text = describeWindows(root);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "quarn: cannot write the window dump to %s\n", path);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the test so that the file is closed even after a short write; it can
    // itself fail when buffered data is flushed.
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "quarn: cannot write the window dump to %s\n", path);
        return false;
    }
    return true;
}
