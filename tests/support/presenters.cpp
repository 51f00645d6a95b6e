/*
 * Stands in for message boxes and file dialogs: each request is recorded, then answered from a
 * queue in order.
 */
#include "support/presenters.h"

int RecordingPresenter::show(const MessageBoxRecord& box) {
    boxes_.push_back(box);
    // A box with only an OK button uses up no queued answer.
    if ((box.flags & MB_TYPEMASK) == MB_OK) return IDOK;
    if (answers_.empty()) return DefaultAnswer(box.flags);
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

namespace platform::user {

std::optional<FileDialogAnswer> ScriptedFileDialogs::choose(const FileDialogRequest& request) {
    requests_.push_back(request);
    if (answers_.empty()) return std::nullopt;
    auto [chosen, answer] = std::move(answers_.front());
    answers_.pop_front();
    if (!chosen) return std::nullopt;
    // A negative index means the script left the filter alone, so the request's own is returned.
    if (answer.filterIndex < 0) answer.filterIndex = request.filterIndex;
    return answer;
}

} // namespace platform::user
