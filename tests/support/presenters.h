// Test doubles for the platform's presenters: each installs itself for its
// lifetime, records what the program asked, and answers from a script.
#pragma once

#include "platform/user/common_dialog.h"
#include "platform/user/help.h"
#include "platform/user/message_box.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Records every box shown; questions take scripted answers in order, then
// the default answer.
class RecordingPresenter : public MessageBoxPresenter {
  public:
    RecordingPresenter() : previous_(SetMessageBoxPresenter(this)) {}
    ~RecordingPresenter() override { SetMessageBoxPresenter(previous_); }
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;

    void scriptAnswer(int answer) { answers_.push_back(answer); }
    int show(const MessageBoxRecord& box) override;
    const std::vector<MessageBoxRecord>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

  private:
    MessageBoxPresenter* previous_;
    std::deque<int> answers_;
    std::vector<MessageBoxRecord> boxes_;
};

namespace platform::user {

// Answers the dialogs in order from a script, and keeps every request.
// With the script used up, a dialog is cancelled.
class ScriptedFileDialogs : public FileDialogPresenter {
  public:
    ScriptedFileDialogs() : previous_(SetFileDialogPresenter(this)) {}
    ~ScriptedFileDialogs() override { SetFileDialogPresenter(previous_); }
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    void answer(std::vector<std::string> paths, int filterIndex = -1) {
        answers_.push_back({true, FileDialogAnswer{std::move(paths), filterIndex}});
    }
    void cancel() { answers_.push_back({false, {}}); }
    std::optional<FileDialogAnswer> choose(const FileDialogRequest& request) override;
    const std::vector<FileDialogRequest>& requests() const { return requests_; }

  private:
    FileDialogPresenter* previous_;
    std::deque<std::pair<bool, FileDialogAnswer>> answers_; // false: cancelled
    std::vector<FileDialogRequest> requests_;
};

// Keeps every help request; `open` tells whether a topic is shown.
class RecordingHelpViewer : public HelpViewer {
  public:
    RecordingHelpViewer() : previous_(SetHelpViewer(this)) {}
    ~RecordingHelpViewer() override { SetHelpViewer(previous_); }
    RecordingHelpViewer(const RecordingHelpViewer&) = delete;
    RecordingHelpViewer& operator=(const RecordingHelpViewer&) = delete;

    void show(const HelpRequest& request) override {
        shown.push_back(request);
        open = true;
    }
    void quit() override {
        ++quits;
        open = false;
    }
    std::vector<HelpRequest> shown;
    int quits = 0;
    bool open = false;

  private:
    HelpViewer* previous_;
};

} // namespace platform::user
