// The drawing layer's calls into the window model.
#include "platform/gdi/window_link.h"

#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/text.h"
#include "platform/user/presenter.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi::model {

namespace {

// Changes other than Resized and Destroyed are ignored.
void OnWindowChange(const platform::user::ChangeEvent& event, void*) {
    using platform::user::Change;
    if (event.change == Change::Resized)
        WindowResized(event.hwnd);
    else if (event.change == Change::Destroyed)
        ForgetWindow(event.hwnd);
}

// A dialog template's font: face and size in points, at 96 pixels per inch.
// Every dialog of one template shares it, so opening dialogs uses up nothing.
HFONT MakeDialogFont(const char* face, int pointSize) {
    LOGFONT log{};
    // Converts points to pixels, rounded to nearest: 10 points give (960 + 36) / 72 = 13, stored
    // as -13. A negative lfHeight asks for character height, not cell height. The clamp keeps the
    // result between -1 and -267, so it cannot become 0, which would mean a default height.
    log.lfHeight = -(std::clamp(pointSize, 1, 200) * 96 + 36) / 72;
    log.lfWeight = FW_NORMAL;
    log.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // The zeroed struct supplies the terminating NUL when the name is cut off. A null face stays
    // empty and, with FF_SWISS, maps to the sans font.
    if (face) std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    return SharedFont(&log);
}

bool DialogFontUnits(const char* face, int pointSize, int* unitX, int* unitY) {
    HFONT font = MakeDialogFont(face, pointSize);
    if (!font) return false;
    const SIZE units = DialogBaseUnits(font);
    if (unitX) *unitX = units.cx;
    if (unitY) *unitY = units.cy;
    // Units of 0 count as failure, though the outputs are already written by then.
    return units.cx > 0 && units.cy > 0;
}

} // namespace

bool WindowExists(HWND hwnd) {
    return IsWindow(hwnd) != FALSE;
}

bool ClientSize(HWND hwnd, int* width, int* height) {
    RECT r{};
    // On failure the outputs stay untouched.
    if (!GetClientRect(hwnd, &r)) return false;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}

void TakeUpdate(HWND hwnd, RECT* rect, bool* erase) {
    *rect = RECT{};
    *erase = false;
    if (!platform::user::TakeUpdate(hwnd, rect, erase)) {
        *rect = RECT{};
        *erase = false;
    }
}

HBRUSH ClassBackground(HWND hwnd) {
    return platform::user::ClassBackground(hwnd);
}

int FreeWindowPercent() {
    return platform::user::FreeWindowPercent();
}

void ConnectToModel() {
    // A static's initializer runs once even with several threads calling, and the others wait for
    // it. Nothing called inside may come back into ConnectToModel.
    static const bool connected = [] {
        platform::user::AddObserver(OnWindowChange, nullptr);
        const SIZE units = DialogBaseUnits(nullptr);
        platform::user::SetDialogBaseUnits(units.cx, units.cy);
        platform::user::SetDialogFontUnits(DialogFontUnits);
        platform::user::SetDialogFontMaker(MakeDialogFont);
        return true;
    }();
    (void)connected;
}

} // namespace platform::gdi::model
