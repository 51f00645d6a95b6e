// Message boxes of song loading: no owner window, the warning icon, OK (or
// Yes and No for a question), shown through the load hand-off's message step.
#pragma once

#include "platform/user/message_box.h"
#include "song/load_handoff.h"

inline int showLoadMessage(const char* text, const char* title, UINT flags) {
    const MessageStep step = loadHandoff().showMessage;
    return step ? step(nullptr, text, title, flags) : MessageBox(nullptr, text, title, flags);
}

// While set, showWarning hands its message here instead of showing it: the
// event list builder decodes the tracks out of the order in which their
// messages are due, and shows them in that order afterwards.
using WarningHold = void (*)(const char* text, const char* title);
inline WarningHold warningHold = nullptr;

inline void showWarning(const char* text, const char* title) {
    if (warningHold)
        warningHold(text, title);
    else
        showLoadMessage(text, title, MB_OK | MB_ICONEXCLAMATION);
}

// True when the user answers Yes.
inline bool askWarning(const char* text, const char* title) {
    return showLoadMessage(text, title, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}
