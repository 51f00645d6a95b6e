// The presenter's waits: the model's wait inside Qt's event loop, the Qt
// loops the model does not run (native modal loops) and message boxes.
#include "platform/qt/presenter.h"
#include "platform/qt/presenter_state.h"
#include "platform/user/end_session.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <poll.h>

namespace platform::qt::detail {

void Presenter::watchWake(int fd) {
    if (fd < 0 || wakeNotifier_) return;
    wakeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QObject::connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
        if (nativeDepth_ > 0) modalDispatch();
    });
}

namespace {

// At the end of the session every Qt loop of ours ends: the open menus
// close, and the modal dialogs (message boxes, file dialogs) are cancelled.
void EndNativeLoops() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isModal())
            dialog->reject();
}

} // namespace

void Presenter::modalDispatch() {
    pu::ClearWake();
    pu::DispatchWaiting();
    if (pu::EndSessionRequested()) EndNativeLoops();
    syncAll();
    if (nativeDepth_ > 0) {
        std::optional<std::uint64_t> next = pu::NextTimerDeadline();
        if (next) {
            std::uint64_t now = pu::ClockNowNs();
            modalTimer_.start(static_cast<int>(*next > now ? (*next - now + 999999) / 1000000 : 0));
        }
    }
}

void Presenter::wait(int fd, std::optional<std::uint64_t> deadlineNs) {
    if (!presenter || QThread::currentThread() != presenter->thread()) {
        // Another thread's loop: the plain wait on its descriptor.
        int timeoutMs = -1;
        if (deadlineNs) {
            std::uint64_t now = pu::ClockNowNs();
            timeoutMs = static_cast<int>(std::min<std::uint64_t>(
                *deadlineNs > now ? (*deadlineNs - now + 999999) / 1000000 : 0, 1 << 30));
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, timeoutMs);
        return;
    }
    presenter->watchWake(fd);
    QTimer timer;
    timer.setSingleShot(true);
    if (deadlineNs) {
        std::uint64_t now = pu::ClockNowNs();
        std::uint64_t left = *deadlineNs > now ? *deadlineNs - now : 0;
        timer.start(static_cast<int>(std::min<std::uint64_t>((left + 999999) / 1000000, 1 << 30)));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void Presenter::beginNative() {
    ++nativeDepth_;
    pu::BeginNativeModal();
    watchWake(pu::WakeDescriptor());
    modalDispatch();
}

void Presenter::endNative() {
    pu::EndNativeModal();
    --nativeDepth_;
    if (nativeDepth_ == 0) modalTimer_.stop();
}

int Presenter::show(const MessageBoxRecord& box) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.flags & MB_ICONMASK) {
    case MB_ICONSTOP:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (box.flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MB_YESNO:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    default:
        break;
    }
    // A box without an owner sits over the thread's active window.
    QWidget* parent = TopWidgetOf(box.owner ? box.owner : GetActiveWindow());
    QMessageBox dialog(icon, QString::fromUtf8(box.title.c_str()),
                       QString::fromUtf8(box.text.c_str()), buttons, parent);
    dialog.setTextFormat(Qt::PlainText);
    int answer = QMessageBox::Cancel;
    {
        NativeModal loop;
        // A request that came before the loop started: the box is not shown.
        if (!pu::EndSessionRequested()) answer = dialog.exec();
    }
    switch (answer) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return (box.flags & MB_TYPEMASK) == MB_OK ? IDOK : DefaultAnswer(box.flags);
    }
}

} // namespace platform::qt::detail
