// Message boxes go through a presenter: Qt dialogs in the program, a console
// presenter in the tools and a recording presenter in tests.
#pragma once

#include "platform/user/user.h"

#include <deque>
#include <string>

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;

// IDOK, IDCANCEL, IDYES and IDNO are in user.h.

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string title;
    UINT flags;
};

class MessageBoxPresenter {
  public:
    virtual ~MessageBoxPresenter() = default;
    virtual int show(const MessageBoxRecord& box) = 0;
};

// Shows a message box through the installed presenter and returns the
// button pressed. Without a presenter the console presenter is used.
int MessageBox(HWND owner, const char* text, const char* title, UINT flags);

// Installs `presenter` (not owned); null restores the console presenter.
// Returns the previous one.
MessageBoxPresenter* SetMessageBoxPresenter(MessageBoxPresenter* presenter);

// The default answer for a box: OK for OK boxes, Cancel/No where asked.
int DefaultAnswer(UINT flags);

// Prints "<title>: <text>" to stderr. Questions take the next scripted answer,
// or No (Cancel) when none is left.
class ConsolePresenter : public MessageBoxPresenter {
  public:
    void scriptAnswer(int answer) { answers_.push_back(answer); }
    void setDefaultAnswer(int answer) { fallback_ = answer; }
    int show(const MessageBoxRecord& box) override;

  private:
    std::deque<int> answers_;
    int fallback_ = 0;
};
