// The About box and the splash: the program's name, version, icon and
// picture; the About box adds the free resources and an Ok button.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

#include <string>

// The picture each dialog loaded while it is open (null when none).
extern HBITMAP aboutBitmap;
extern HBITMAP splashBitmap;

// The dialog procedure of "SMFAboutBox" (command 81, modal).
INT_PTR AboutBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The dialog procedure of "SMFIntroBox" (modeless, made first in the main
// window's creation and closed by its timer 4).
INT_PTR SplashProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// " Version 1.0 ": the project's version between blanks.
std::string versionText();
// One resource line: the label, a tab, the number in decimal, '%' and a
// blank ("Free GDI-Resources:\t68% ").
std::string resourceLine(const char* label, unsigned percent);

// WM_CTLCOLOR of the program's dialogs: the light grey background
// RGB(192, 192, 192) on `hdc` and the stock light grey brush.
INT_PTR greyControl(WPARAM hdc);
// The same for the settings dialogs, whose buttons and scrollbars keep the
// system colours.
INT_PTR settingsDialogColour(WPARAM hdc, LPARAM lParam);
