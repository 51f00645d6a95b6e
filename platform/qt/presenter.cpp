// The presenter's core: its installing, the model's change reports that it
// follows, what windows draw outside their painting, and the desktop's end of
// the session.
#include "platform/qt/presenter.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/presenter_state.h"

#include <QApplication>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform::qt {

namespace detail {

Presenter* presenter = nullptr;

Presenter::Presenter() {
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(0);
    QObject::connect(&syncTimer_, &QTimer::timeout, this, [this] { syncAll(); });
    modalTimer_.setSingleShot(true);
    QObject::connect(&modalTimer_, &QTimer::timeout, this, [this] { modalDispatch(); });
}

void Presenter::observe(const pu::ChangeEvent& event, void* context) {
    auto* self = static_cast<Presenter*>(context);
    if (QThread::currentThread() != self->thread()) {
        // Changes come from the window thread; anything else is shown later.
        HWND hwnd = event.hwnd;
        QMetaObject::invokeMethod(
            self, [self, hwnd] { self->markDirty(hwnd); }, Qt::QueuedConnection);
        return;
    }
    self->onChange(event);
}

void Presenter::onChange(const pu::ChangeEvent& e) {
    using pu::Change;
    switch (e.change) {
    case Change::Created:
        ensure(e.hwnd);
        markDirty(e.hwnd);
        break;
    case Change::Destroyed:
        forget(e.hwnd);
        break;
    case Change::Menu:
        menusDirty_ = true;
        startSync();
        break;
    case Change::Focus:
        showFocus(e.hwnd);
        break;
    case Change::Capture:
        showCapture(e.hwnd);
        break;
    case Change::Cursor:
        showCursor();
        break;
    case Change::Activated:
        if (Entry* entry = find(e.hwnd); entry && entry->top) {
            entry->top->raise();
            entry->top->activateWindow();
        }
        break;
    case Change::Invalidated:
        break;
    default:
        markDirty(e.hwnd);
        break;
    }
}

void Presenter::markDirty(HWND hwnd) {
    if (!hwnd) return;
    dirty_.insert(hwnd);
    startSync();
}

void Presenter::startSync() {
    if (!syncTimer_.isActive()) syncTimer_.start();
}

void Presenter::syncAll() {
    // Creation order, so parents come before their children.
    if (!dirty_.empty())
        for (HWND hwnd : pu::AllWindows())
            if (dirty_.count(hwnd)) sync(hwnd);
    dirty_.clear();
    if (menusDirty_) {
        menusDirty_ = false;
        for (auto& [hwnd, entry] : entries_)
            if (entry.top) showMenuBar(hwnd, entry);
    }
}

void Presenter::endSession() {
    for (HWND hwnd : pu::AllWindows()) {
        pu::WindowInfo info;
        if (!pu::GetWindowInfo(hwnd, &info) || info.parent || (info.style & WS_CHILD) ||
            info.kind == pu::Kind::Dialog)
            continue;
        if (SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0) && IsWindow(hwnd))
            SendMessage(hwnd, WM_CLOSE, 0, 0);
    }
    syncAll();
}

namespace {

// Whether an X display named by DISPLAY answers (local displays only; a
// remote one is left to Qt).
bool LocalDisplayAnswers(const char* display) {
    if (!display || display[0] != ':') return true;
    int number = std::atoi(display + 1);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", number);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok) {
        // The abstract socket Xvfb and Xorg also listen on.
        sockaddr_un abstract{};
        abstract.sun_family = AF_UNIX;
        int n = std::snprintf(abstract.sun_path + 1, sizeof abstract.sun_path - 1,
                              "/tmp/.X11-unix/X%d", number);
        ok = ::connect(fd, reinterpret_cast<sockaddr*>(&abstract),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n)) == 0;
    }
    ::close(fd);
    return ok;
}

bool DisplayAvailable() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    const char* display = std::getenv("DISPLAY");
    return display && *display && LocalDisplayAnswers(display);
}

// What a window drew outside its own painting (GetDC: the activity display,
// the animation) is shown at most once a frame: a program that draws a
// thousand times a second would otherwise have every draw painted.
constexpr int kFrameMs = 16;
std::vector<std::pair<QPointer<QWidget>, QRegion>> pendingDraws;
QTimer* drawTimer = nullptr;

void ShowPendingDraws() {
    std::vector<std::pair<QPointer<QWidget>, QRegion>> due;
    due.swap(pendingDraws);
    for (auto& [widget, region] : due)
        if (widget) widget->update(region);
}

void OnDrawn(HWND hwnd, const RECT& r, void*) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    const QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    auto it = std::find_if(pendingDraws.begin(), pendingDraws.end(),
                           [w](const auto& entry) { return entry.first == w; });
    if (it != pendingDraws.end())
        it->second += rect;
    else
        pendingDraws.emplace_back(w, QRegion(rect));
    if (!drawTimer) {
        drawTimer = new QTimer(presenter);
        drawTimer->setSingleShot(true);
        QObject::connect(drawTimer, &QTimer::timeout, &ShowPendingDraws);
    }
    if (!drawTimer->isActive()) drawTimer->start(kFrameMs);
}

} // namespace

void SyncAfterInput(HWND hwnd) {
    // The answer to the input is shown at once.
    (void)hwnd;
    if (presenter) presenter->syncAll();
}

} // namespace detail

using namespace platform::qt::detail;

bool Install(int& argc, char** argv) {
    if (presenter) return true;
    if (QCoreApplication::instance() &&
        !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "quarn: the presenter needs to make the Qt application itself\n");
        return false;
    }
    if (!QCoreApplication::instance()) {
        if (!DisplayAvailable()) return false;
        new QApplication(argc, argv);
    }
    platform::gdi::Install();
    presenter = new Presenter;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        pu::SetScreenSize(area.width(), area.height());
    }
    pu::AddObserver(&Presenter::observe, presenter);
    platform::gdi::SetChangeHook(OnDrawn, nullptr);
    pu::SetWaitFunction(&Presenter::wait);
    SetMessageBoxPresenter(presenter);
    InstallFileDialogs();
    presenter->watchWake(pu::WakeDescriptor());
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, presenter,
                     [](QSessionManager&) { presenter->endSession(); });
    // Windows made before the presenter came.
    for (HWND hwnd : pu::AllWindows())
        presenter->markDirty(hwnd);
    return true;
}

NativeModal::NativeModal() {
    if (presenter) presenter->beginNative();
}

NativeModal::~NativeModal() {
    if (presenter) presenter->endNative();
}

bool Installed() {
    return presenter != nullptr;
}

void Flush() {
    if (!presenter) return;
    ShowPendingDraws();
    presenter->syncAll();
    QCoreApplication::processEvents();
}

QWidget* WidgetOf(HWND hwnd) {
    if (!presenter) return nullptr;
    auto it = presenter->entries_.find(hwnd);
    return it == presenter->entries_.end() ? nullptr : it->second.widget;
}

QWidget* TopWidgetOf(HWND hwnd) {
    if (!presenter || !hwnd) return nullptr;
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        auto it = presenter->entries_.find(hwnd);
        if (it != presenter->entries_.end() && it->second.top) return it->second.top;
        hwnd = GetParent(hwnd);
    }
    return nullptr;
}

} // namespace platform::qt
