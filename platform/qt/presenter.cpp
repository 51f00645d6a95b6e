// The presenter's core: its installing, the model's change reports that it
// follows, what windows draw outside their painting, and the desktop's end of
// the session.
#include "platform/qt/presenter.h"
#include "platform/qt/help_viewer.h"
#include "platform/user/end_session.h"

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
#include <xcb/xcb.h>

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

// The desktop's end of the session is the window model's: the loops end
// it (WM_QUERYENDSESSION, then WM_CLOSE to the top-level windows).
void Presenter::endSession() {
    pu::RequestEndSession();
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

// Whether the X display takes a client. A server at its client limit, or
// one too busy to finish the handshake, refuses only for a while, so a
// display whose socket answers is tried for up to two seconds.
bool XDisplayTakesClients(const char* display) {
    if (!LocalDisplayAnswers(display)) return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0) ::usleep(100 * 1000);
        xcb_connection_t* connection = xcb_connect(display, nullptr);
        const bool taken = !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        if (taken) return true;
    }
    return false;
}

bool DisplayAvailable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return true;
    if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    const char* display = std::getenv("DISPLAY");
    return display && *display && XDisplayTakesClients(display);
}

// While the QApplication is made: a platform that fails there (the X server
// refused the connection after all) ends the process as no display does,
// instead of with Qt's abort.
QtMessageHandler qtHandler = nullptr;
void PlatformStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (qtHandler) qtHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(text));
    ReportNoDisplay();
    std::_Exit(kExitNoDisplay);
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
        qtHandler = qInstallMessageHandler(PlatformStartHandler);
        new QApplication(argc, argv);
        qInstallMessageHandler(qtHandler);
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
    InstallHelpViewer();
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

void ReportNoDisplay() {
    std::fputs("quarn: no display could be opened (DISPLAY or WAYLAND_DISPLAY); "
               "quarn-play plays songs without a window\n",
               stderr);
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
