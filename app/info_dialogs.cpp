/*
 * Runs the About box and the splash, and supplies the light grey colouring that other dialogs can
 * share. Both dialog procedures offer each message to commonMessage first, which paints the
 * picture and answers colour requests, and handle the rest themselves. On WM_INITDIALOG each loads
 * its own copy of the picture into its own global handle, which has to be freed and nulled when
 * the dialog goes.
 */
#include "app/info_dialogs.h"

#include "app/painting.h"
#include "resources/dialog_ids.h"
#include "window_state/help_topic.h"
#include "window_state/window_globals.h"

#include <cstdio>

HBITMAP aboutBitmap = nullptr;
HBITMAP splashBitmap = nullptr;

namespace {

constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr int kPictureX = 60;
constexpr int kPictureY = 90;

// Nulls the caller's handle through the reference, so a second call for the same picture does
// nothing.
void freeBitmap(HBITMAP& bitmap) {
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
}

// Centred on the screen, then the picture and the version.
void openInfoDialog(HWND dialog, HBITMAP& bitmap) {
    RECT r{};
    GetWindowRect(dialog, &r);
    // A dialog 400 pixels wide on a 1024 pixel screen gets x = (1024 - 400) / 2 = 312.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A picture still held from an earlier opening is released first; overwriting its handle would
    // leak it.
    freeBitmap(bitmap);
    bitmap = LoadBitmap(appInstance, "Quarn");
    SetDlgItemText(dialog, kVersionTextId, versionText().c_str());
}

// What both procedures do alike; false for a message they leave alone.
bool commonMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, HBITMAP bitmap,
                   INT_PTR* result) {
    *result = 0;
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(dialog, &ps);
        if (bitmap) DrawBitmap(hdc, bitmap, kPictureX, kPictureY);
        EndPaint(dialog, &ps);
        *result = TRUE;
        return true;
    }
    case WM_CTLCOLOR: {
        const UINT kind = HIWORD(static_cast<std::uintptr_t>(lParam));
        // For other kinds of control the result stays 0, which leaves them their default colours,
        // yet the message still counts as handled.
        if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) *result = greyControl(wParam);
        return true;
    }
    default:
        return false;
    }
}

bool isCommand(UINT msg, WPARAM wParam, int id) {
    return msg == WM_COMMAND && LOWORD(static_cast<std::uintptr_t>(wParam)) == id;
}

} // namespace

INT_PTR greyControl(WPARAM hdc) {
    SetBkColor(reinterpret_cast<HDC>(hdc), kGrey);
    return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
}

// Returning 0 leaves the control to default handling, so hdc must not be touched in that case.
INT_PTR settingsDialogColour(WPARAM hdc, LPARAM lParam) {
    const UINT kind = HIWORD(static_cast<std::uintptr_t>(lParam));
    return kind == CTLCOLOR_BTN || kind == CTLCOLOR_SCROLLBAR ? 0 : greyControl(hdc);
}

std::string versionText() {
    return std::string(" Version ") + QUARN_VERSION + " ";
}

std::string resourceLine(const char* label, unsigned percent) {
    // Built from its parts: a format with "%u% " would hand "% " to the
    // formatter, which has no such conversion.
    return std::string(label) + '\t' + std::to_string(percent) + "% ";
}

INT_PTR AboutBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = 0;
    if (commonMessage(dialog, msg, wParam, lParam, aboutBitmap, &result)) return result;
    if (helpKey(msg, wParam, kAboutHelpContext)) return TRUE;
    if (msg == WM_INITDIALOG) {
        openInfoDialog(dialog, aboutBitmap);
        static constexpr struct {
            int id;
            const char* label;
            UINT kind;
        } kLines[] = {
            {kSystemResourcesId, "Free System-Resources:", GFSR_SYSTEMRESOURCES},
            {kUserResourcesId, "Free User-Resources:", GFSR_USERRESOURCES},
            {kGdiResourcesId, "Free GDI-Resources:", GFSR_GDIRESOURCES},
        };
        for (const auto& line : kLines)
            SetDlgItemText(dialog, line.id,
                           resourceLine(line.label, GetFreeSystemResources(line.kind)).c_str());
        // The 0 returned next tells the dialog manager to leave the focus where it was put here.
        SetFocus(dialog);
        return 0;
    }
    if (isCommand(msg, wParam, IDOK) || isCommand(msg, wParam, IDCANCEL)) {
        freeBitmap(aboutBitmap);
        EndDialog(dialog, 0);
        return TRUE;
    }
    return 0;
}

INT_PTR SplashProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = 0;
    if (commonMessage(dialog, msg, wParam, lParam, splashBitmap, &result)) return result;
    if (msg == WM_INITDIALOG) {
        openInfoDialog(dialog, splashBitmap);
        return 0;
    }
    if (isCommand(msg, wParam, IDCANCEL)) {
        freeBitmap(splashBitmap);
        // A modeless dialog is ended with DestroyWindow, not EndDialog. It sends WM_DESTROY before
        // it returns, so the branch below runs within this call, finds the picture already freed
        // and clears splashWindow.
        DestroyWindow(dialog);
        return TRUE;
    }
    // Gone with the main window before its timer closed it: the picture
    // goes too, and nothing is left to close.
    if (msg == WM_DESTROY) {
        freeBitmap(splashBitmap);
        if (splashWindow == dialog) splashWindow = nullptr;
    }
    return 0;
}
