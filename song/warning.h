// Message boxes of song loading: no owner window, the warning icon, OK (or
// Yes and No for a question).
#pragma once

#include "platform/user/message_box.h"

inline void showWarning(const char* text, const char* title) {
    MessageBox(nullptr, text, title, MB_OK | MB_ICONEXCLAMATION);
}

// True when the user answers Yes.
inline bool askWarning(const char* text, const char* title) {
    return MessageBox(nullptr, text, title, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}
