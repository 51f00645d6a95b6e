// The help topics of the program's dialogs: their Help buttons and F1 open
// the topic of the dialog, an anchor "ctxN" of the help file.
#pragma once

#include "platform/user/user.h"

constexpr DWORD kPortsHelpContext = 33;
constexpr DWORD kTimerHelpContext = 27;
constexpr DWORD kDelayHelpContext = 61;
constexpr DWORD kAboutHelpContext = 81;
constexpr DWORD kSynthHelpContext = 40;

// Opens the help file of workDir at `context`, owned by the main window.
void showHelpTopic(DWORD context);

// For a dialog procedure: F1 (WM_KEYDOWN with VK_F1) opens the dialog's
// topic; true when the message was that key.
bool helpKey(UINT msg, WPARAM wParam, DWORD context);
