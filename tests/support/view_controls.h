// The main window's controls that the views update, made as in the program
// (classes, styles, ranges, start texts) on a window without a display, and
// the globals pointed at them; all of it undone again at the end.
#pragma once

#include "platform/user/presenter.h"
#include "platform/user/user.h"
#include "window_state/controls.h"

#include <string>
#include <vector>

namespace testviews {

// Leaves every message to the default handling, so what the controls report to their parent sets
// off no program code.
inline LRESULT CALLBACK mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The globals are shared, so only one of these may live at a time: a second would overwrite the
// handles, and whichever ended first would null them for both.
class ViewControls {
  public:
    ViewControls() {
        // A class name can be registered only once, and the class outlives the window; the static
        // makes the first object register it and later ones reuse it.
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = &mainProc;
            wc.lpszClassName = "TestMainWindow";
            return RegisterClass(&wc) != FALSE;
        }();
        (void)registered;
        // The main window has to come first, since make() passes window_ as the parent of each
        // control.
        window_ = CreateWindow("TestMainWindow", "QUARN", WS_OVERLAPPEDWINDOW, 0, 0, 620, 300,
                               nullptr, 0, nullptr);
        mainWindow = window_;
        constexpr DWORD kList = WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                                LBS_HASSTRINGS | LBS_USETABSTOPS;
        constexpr DWORD kCombo = WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_HASSTRINGS;
        tempoScroll = make("scrollbar", "", WS_VISIBLE | SBS_HORZ, 0);
        SetScrollRange(tempoScroll, SB_CTL, 10, 360, FALSE);
        tempoText = make("static", "", WS_VISIBLE, 0);
        // Of the four scroll bars, this one alone is given no range here.
        positionScroll = make("scrollbar", "", WS_VISIBLE | SBS_HORZ, 0);
        positionText = make("static", "", WS_VISIBLE, 0);
        volumeScroll = make("scrollbar", "", WS_VISIBLE | SBS_HORZ, 0);
        SetScrollRange(volumeScroll, SB_CTL, 1, 128, FALSE);
        volumeText = make("static", "Vol: 126", WS_VISIBLE, 0);
        panScroll = make("scrollbar", "", WS_VISIBLE | SBS_HORZ, 0);
        SetScrollRange(panScroll, SB_CTL, 1, 128, FALSE);
        panText = make("static", "Pan: 63", WS_VISIBLE, 0);
        trackList = make("listbox", "", kList, ID_TRACK_LIST);
        songList = make("listbox", "Songs", kList, ID_SONG_LIST);
        channelCombo = make("combobox", "", kCombo, ID_CHANNEL_COMBO);
        portCombo = make("combobox", "", kCombo, ID_PORT_COMBO);
        patchCombo = make("combobox", "", kCombo, ID_PATCH_COMBO);
    }
    ~ViewControls() {
        // The globals are cleared before the window goes, so code that runs during the destruction
        // finds null and not the handle of a dying control.
        for (HWND* control :
             {&tempoScroll, &tempoText, &positionScroll, &positionText, &volumeScroll, &volumeText,
              &panScroll, &panText, &trackList, &songList, &channelCombo, &portCombo, &patchCombo})
            *control = nullptr;
        mainWindow = nullptr;
        // Destroying the parent destroys its child windows too, so the controls need no calls of
        // their own.
        DestroyWindow(window_);
    }
    ViewControls(const ViewControls&) = delete;
    ViewControls& operator=(const ViewControls&) = delete;

    HWND window() const { return window_; }

  private:
    HWND make(const char* cls, const char* text, DWORD style, UINT id) {
        // For a child window the menu argument carries the control's id. The scroll bars and
        // static texts share id 0 and can be told apart only by handle.
        return CreateWindow(cls, text, WS_CHILD | style, 0, 0, 100, 100, window_, id, nullptr);
    }
    HWND window_ = nullptr;
};

inline std::string textOf(HWND hwnd) {
    // The size passed below includes the closing null, so a text longer than 511 characters comes
    // back cut.
    char buffer[512] = {};
    GetWindowText(hwnd, buffer, sizeof buffer);
    return buffer;
}

// The items' texts of a list box or combobox.
inline std::vector<std::string> itemsOf(HWND hwnd) {
    std::vector<std::string> texts;
    for (const platform::user::ListItem& item : platform::user::ListItems(hwnd))
        texts.push_back(item.text);
    return texts;
}

// For list boxes only, as a combobox answers a different message. Without a selection the result
// is LB_ERR, which is -1.
inline int selectionOf(HWND list) {
    return static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
}

} // namespace testviews
