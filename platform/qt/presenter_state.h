// The presenter: a widget for each window of the model, kept up to date from
// the model's change reports. Its parts are defined by concern: its core
// (presenter.cpp), the windows (presenter_windows.cpp), the controls
// (presenter_controls.cpp), the menus (presenter_menus.cpp), and the waits and
// message boxes (presenter_modal.cpp).
#pragma once

#include "platform/qt/widgets.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

class QAction;
class QMenu;
class QMenuBar;
class QSocketNotifier;
class QSystemTrayIcon;

namespace platform::qt::detail {

namespace pu = platform::user;

struct Entry {
    pu::Kind kind = pu::Kind::Window;
    QWidget* widget = nullptr; // the control, or a top-level window's client area
    TopWindow* top = nullptr;  // top-level windows and dialogs
    bool coloured = false;     // WM_CTLCOLOR asked
    HMENU shownMenu = nullptr; // the menu the menu bar shows
};

class Presenter : public QObject, public MessageBoxPresenter {
  public:
    Presenter();

    // --- Model changes ---
    static void observe(const pu::ChangeEvent& event, void* context);
    void onChange(const pu::ChangeEvent& e);
    void markDirty(HWND hwnd);
    void startSync();
    void syncAll();

    // --- Windows ---
    Entry* find(HWND hwnd);
    // The widget of a window, made on first need (a child can be reported
    // before its parent, whose creation is still running).
    Entry* ensure(HWND hwnd, int depth = 0);
    void forget(HWND hwnd);
    void sync(HWND hwnd);
    void showFocus(HWND hwnd);
    void showCapture(HWND hwnd);
    void showCursor();

    // --- Controls ---
    QWidget* makeControl(HWND hwnd, const pu::WindowInfo& info, QWidget* parent);
    // Clicks on a control tell its parents (WM_PARENTNOTIFY); focus moves
    // reach the model.
    void watch(QWidget* widget, HWND hwnd);
    bool eventFilter(QObject* object, QEvent* event) override;
    void notifyParentsOfClick(HWND child, UINT message, QPoint p);
    void syncList(HWND hwnd, ListBoxWidget* list, const pu::WindowInfo& info);
    // WM_CTLCOLOR: the parent's brush and text colour for a control.
    void colourFromParent(HWND parent, HWND control, UINT kind, QWidget* widget);

    // --- Menus ---
    void showMenuBar(HWND hwnd, Entry& entry);
    // Brings the actions up to the menu's texts and marks; false when the
    // menu's shape (items, separators, popups, ids) is not the actions' one.
    static bool updateInPlace(const QList<QAction*>& actions, HMENU source, int depth);
    void fillMenu(QMenuBar* bar, QMenu* menu, HWND hwnd, HMENU source, int depth);
    // The system menu of the first shown main window is also the tray
    // icon's menu, where the desktop has a tray.
    void makeTray(HWND hwnd, const pu::WindowInfo& info);

    // --- The wait and loops the model does not run ---
    void watchWake(int fd);
    void modalDispatch();
    static void wait(int fd, std::optional<std::uint64_t> deadlineNs);
    void beginNative();
    void endNative();
    int show(const MessageBoxRecord& box) override;

    // --- The end of the session ---
    void endSession();

    std::unordered_map<HWND, Entry> entries_;

  private:
    void syncTopWindow(HWND hwnd, Entry& entry, const pu::WindowInfo& info, const QString& text);
    void syncControl(HWND hwnd, Entry& entry, const pu::WindowInfo& info, const QString& text);

    std::unordered_set<HWND> dirty_;
    bool menusDirty_ = false;
    QTimer syncTimer_;
    QTimer modalTimer_;
    QSocketNotifier* wakeNotifier_ = nullptr;
    int nativeDepth_ = 0;
    QWidget* grabbed_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    HWND trayWindow_ = nullptr;
};

// The presenter of the window thread, null until install().
extern Presenter* presenter;

} // namespace platform::qt::detail
