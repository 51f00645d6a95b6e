/*
 * Carries the main window's rectangle between the profile and the screen. readPlacement takes the
 * four stored numbers as they are, and clampPlacementForScreen makes them fit the present screen.
 * savePlacement compares the final rectangle with the remembered globals, corrects what differs,
 * and writes just those keys. Size is settled before position in both directions, because the
 * limits for x and y depend on it.
 */
#include "app/placement.h"

#include "platform/kernel/profile.h"
#include "window_state/window_globals.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr const char* kSection = "MainWindow";
constexpr Placement kDefaultPlacement{20, 20, 620, 300};
constexpr int kMinSavedWidth = 630;
constexpr int kMinSavedHeight = 300;
constexpr int kBelowWindow = 80; // kept free below the window

using Keys = std::vector<std::pair<std::string, std::string>>;

void addNumber(Keys& keys, const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    keys.emplace_back(key, text);
}

// Limits the value before narrowing: 40000 becomes 32767 instead of wrapping to a negative number.
short toShort(int v) {
    return static_cast<short>(std::clamp(v, -32768, 32767));
}
} // namespace

Placement readPlacement(const char* profile) {
    return {
        static_cast<int>(GetPrivateProfileInt(kSection, "x", kDefaultPlacement.x, profile)),
        static_cast<int>(GetPrivateProfileInt(kSection, "y", kDefaultPlacement.y, profile)),
        static_cast<int>(GetPrivateProfileInt(kSection, "w", kDefaultPlacement.width, profile)),
        static_cast<int>(GetPrivateProfileInt(kSection, "h", kDefaultPlacement.height, profile))};
}

Placement clampPlacementForScreen(Placement p, int screenW, int screenH) {
    if (p.width <= 0) p.width = kDefaultPlacement.width;
    if (p.height <= 0) p.height = kDefaultPlacement.height;
    if (screenW > 0) {
        p.width = std::min(p.width, screenW);
        // The width was lowered to the screen first, so the upper limit cannot fall below 0, which
        // std::clamp requires. On a screen 1920 wide, a window 800 wide at x 1900 moves to 1120.
        p.x = std::clamp(p.x, 0, screenW - p.width);
    }
    if (screenH > 0) {
        p.height = std::min(p.height, screenH);
        p.y = std::clamp(p.y, 0, screenH - p.height);
    }
    return p;
}

void savePlacement(const char* profile, const RECT& outer) {
    Keys keys;
    const int w = outer.right - outer.left;
    const int h = outer.bottom - outer.top;
    if (w != windowWidth) {
        // The minimum is applied last and wins over the screen: on a screen 600 wide, 630 is
        // saved.
        windowWidth = toShort(std::max(std::min(w, static_cast<int>(screenWidth)), kMinSavedWidth));
        addNumber(keys, "w", windowWidth);
    }
    if (h != windowHeight) {
        // With a screen 1080 high, a window of 1060 is saved as 1000, leaving the 80 below it
        // free.
        windowHeight = toShort(
            std::max(std::min(h, static_cast<int>(screenHeight) - kBelowWindow), kMinSavedHeight));
        addNumber(keys, "h", windowHeight);
    }
    if (outer.left != windowX) {
        windowX = toShort(std::max<int>(outer.left, 0));
        // Uses the width just updated above, so the width step must stay first. Only a window that
        // reaches the right edge is moved left.
        if (windowX + windowWidth >= screenWidth) windowX = toShort(screenWidth - windowWidth);
        addNumber(keys, "x", windowX);
    }
    if (outer.top != windowY) {
        windowY = toShort(std::max<int>(outer.top, 0));
        if (windowY + windowHeight >= screenHeight)
            windowY = toShort(screenHeight - windowHeight - kBelowWindow);
        addNumber(keys, "y", windowY);
    }
    // One change of the file: a failure cannot leave half a placement.
    platform::WritePrivateProfileKeys(kSection, keys, profile);
}
