/*
 * Shows a message box by handing a record of it to the installed presenter, or to a built-in
 * console presenter when none is installed. Once the end of the session is requested the default
 * answer wins, whether the request came before the box or while it was showing. The installed
 * pointer is atomic, so one thread can replace it while another opens a box.
 */
#include "platform/user/message_box.h"

#include "platform/user/end_session.h"

#include <atomic>
#include <cstdio>

namespace {
ConsolePresenter& DefaultPresenter() {
    static ConsolePresenter p;
    return p;
}
std::atomic<MessageBoxPresenter*> current{nullptr};
} // namespace

int DefaultAnswer(UINT flags) {
    // Icon bits are masked off first: MB_YESNO | MB_ICONQUESTION is 0x0024, which leaves 0x0004
    // and gives IDNO.
    switch (flags & MB_TYPEMASK) {
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

namespace {
bool IsQuestion(UINT flags) {
    return (flags & MB_TYPEMASK) != MB_OK;
}
} // namespace

int MessageBox(HWND owner, const char* text, const char* title, UINT flags) {
    MessageBoxRecord box{owner, text ? text : "", title ? title : "", flags};
    MessageBoxPresenter* p = current.load();
    MessageBoxPresenter& shown = p ? *p : static_cast<MessageBoxPresenter&>(DefaultPresenter());
    // At the end of the session no box waits for an answer: the text goes
    // to standard error, the answer is the Cancel or default button's.
    if (platform::user::EndSessionRequested()) {
        std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
        return DefaultAnswer(flags);
    }
    const int answer = shown.show(box);
    return platform::user::EndSessionRequested() ? DefaultAnswer(flags) : answer;
}

MessageBoxPresenter* SetMessageBoxPresenter(MessageBoxPresenter* presenter) {
    return current.exchange(presenter);
}

int ConsolePresenter::show(const MessageBoxRecord& box) {
    std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
    if (!IsQuestion(box.flags)) return IDOK;
    int answer = fallback_ ? fallback_ : DefaultAnswer(box.flags);
    // Only questions use up scripted answers, since a plain OK box has returned above.
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    std::fprintf(stderr, "  -> %s\n", answer == IDYES ? "Yes" : answer == IDNO ? "No" : "OK");
    return answer;
}
