// Frame sizes of the model, client rectangles and the system metrics.
#include "platform/user/window_state.h"

#include <algorithm>
#include <mutex>

namespace platform::detail {

namespace {

// Frame measures of the model (pixels).
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kCaption = 20;
constexpr int kMenuBar = 22;
constexpr int kScrollBar = 16;

} // namespace

// The space between a window's outer edge and its client area, per side. The caller holds the
// lock.
RECT FrameInsetsLocked(const Window& w) {
    if (w.parent == HWND_MESSAGE) return RECT{};
    if (w.isChild()) {
        int b = (w.style & WS_BORDER) ? 1 : 0;
        return RECT{b, b, b, b};
    }
    int f = 0;
    // The first matching style decides the frame width. WS_CAPTION consists of WS_BORDER and
    // WS_DLGFRAME, so the comparison with WS_DLGFRAME holds only when the border bit is clear.
    if (w.style & WS_THICKFRAME)
        f = kThickFrame;
    else if ((w.dialog && (w.style & DS_MODALFRAME)) || (w.style & WS_CAPTION) == WS_DLGFRAME)
        f = kDialogFrame;
    else if (w.style & WS_BORDER)
        f = 1;
    // Caption and menu bar add to the top only: a thick frame with both has 4 + 20 + 22 = 46 there
    // and 4 on the other sides.
    int top = f;
    if ((w.style & WS_CAPTION) == WS_CAPTION) top += kCaption;
    // A handle whose menu no longer exists takes no space.
    if (w.menu && FindMenuLocked(w.menu)) top += kMenuBar;
    return RECT{f, top, f, f};
}

RECT ClientRectLocked(const Window& w) {
    RECT f = FrameInsetsLocked(w);
    // A window smaller than its frame gets an empty client area: width 5 with two 4-pixel sides
    // gives -3, raised to 0.
    LONG width = std::max<LONG>(0, Width(w.rect) - f.left - f.right);
    LONG height = std::max<LONG>(0, Height(w.rect) - f.top - f.bottom);
    return RECT{0, 0, width, height};
}

} // namespace platform::detail

using namespace platform::detail;

int GetSystemMetrics(int index) {
    std::shared_lock lock(State().lock);
    const UserState& s = State();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return s.screenWidth;
    case SM_CYSCREEN:
        return s.screenHeight;
    case SM_CYFULLSCREEN:
        return std::max(0, s.screenHeight - kCaption);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return kScrollBar;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return kThickFrame;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU:
        return kMenuBar;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        // Just the caption between two thick frames: 20 + 2 * 4 = 28.
        return kCaption + 2 * kThickFrame;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    default:
        return 0;
    }
}

LONG GetDialogBaseUnits() {
    std::shared_lock lock(State().lock);
    // Horizontal units go in the low word, vertical ones in the high word.
    return MAKELONG(static_cast<WORD>(State().baseUnitX), static_cast<WORD>(State().baseUnitY));
}
