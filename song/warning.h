// Message boxes of song loading: no owner window, the warning icon, OK (or
// Yes and No for a question), shown through the load hand-off's message step.
#pragma once

#include "platform/user/message_box.h"
#include "song/load_handoff.h"

inline int showLoadMessage(const char* text, const char* title, UINT flags) {
    const MessageStep step = loadHandoff().showMessage;
    return step ? step(nullptr, text, title, flags) : MessageBox(nullptr, text, title, flags);
}

inline void showWarning(const char* text, const char* title) {
    showLoadMessage(text, title, MB_OK | MB_ICONEXCLAMATION);
}

// True when the user answers Yes.
inline bool askWarning(const char* text, const char* title) {
    return showLoadMessage(text, title, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}
