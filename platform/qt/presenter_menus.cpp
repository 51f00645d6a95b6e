// The presenter's menus: the menu bar of a window, kept up to date in place,
// and the tray icon with the system menu.
#include "platform/qt/presenter_state.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"

#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <vector>

namespace platform::qt::detail {

namespace {

// The key of a menu item whose text names one after its tab with Ctrl
// ("Lyr&ics\tCtrl+L"); other texts after a tab (" *. Mid ") name no key.
QKeySequence menuShortcut(const QString& text) {
    const qsizetype tab = text.indexOf('\t');
    if (tab < 0) return {};
    const QString keys = text.mid(tab + 1).trimmed();
    if (!keys.startsWith(QStringLiteral("Ctrl+"))) return {};
    // PortableText reads the key names the same way in every locale.
    return QKeySequence(keys, QKeySequence::PortableText);
}

} // namespace

// Brings the window's bar in line with its menu: removed when there is none, changed in place when
// the same menu still has the same structure, and otherwise built anew.
void Presenter::showMenuBar(HWND hwnd, Entry& entry) {
    pu::WindowInfo info;
    if (!pu::GetWindowInfo(hwnd, &info)) return;
    if (!info.menu) {
        if (entry.top->menuBar()) entry.top->setMenuBar(nullptr);
        return;
    }
    // Marks and texts change in place, so that an open menu stays open.
    if (entry.top->menuBar() && entry.shownMenu == info.menu &&
        updateInPlace(entry.top->menuBar()->actions(), info.menu, 0))
        return;
    auto* bar = new QMenuBar;
    fillMenu(bar, nullptr, hwnd, info.menu, 0);
    entry.shownMenu = info.menu;
    // Held while the new bar goes in and the window is placed again, as both can change its size.
    // The placing comes second, so that the client size is applied with the bar already there.
    entry.top->syncing = true;
    entry.top->setMenuBar(bar);
    entry.top->place(info.rect.left, info.rect.top, info.client.right, info.client.bottom);
    entry.top->syncing = false;
}

// Pairs items and actions by position and gives up at the first difference in count, separators,
// submenus or command ids. Earlier actions may have been changed by then, which does no harm,
// because showMenuBar then replaces the whole bar.
bool Presenter::updateInPlace(const QList<QAction*>& actions, HMENU source, int depth) {
    std::vector<pu::MenuItemInfo> items = pu::MenuItems(source);
    if (depth > 16 || static_cast<qsizetype>(items.size()) != actions.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const pu::MenuItemInfo& item = items[i];
        QAction* a = actions[static_cast<qsizetype>(i)];
        if (((item.state & MF_SEPARATOR) != 0) != a->isSeparator()) return false;
        if (a->isSeparator()) continue;
        if ((item.submenu != nullptr) != (a->menu() != nullptr)) return false;
        if (!item.submenu && a->data().toUInt() != item.id) return false;
        if (item.submenu && !updateInPlace(a->menu()->actions(), item.submenu, depth + 1))
            return false;
        a->setText(QString::fromUtf8(item.text.c_str()));
        a->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
        if (!item.submenu) {
            bool checked = (item.state & MF_CHECKED) != 0;
            // An action can be checked only while it is checkable, so that is switched on before
            // the mark is set and switched off after it is cleared. This also undoes the toggle Qt
            // makes itself when a checked item is chosen.
            if (checked) a->setCheckable(true);
            a->setChecked(checked);
            if (!checked) a->setCheckable(false);
        }
    }
    return true;
}

// Fills either a bar or a menu: the first call passes the bar, and each submenu recurses with the
// menu alone. The depth limit ends the recursion should a menu contain itself.
void Presenter::fillMenu(QMenuBar* bar, QMenu* menu, HWND hwnd, HMENU source, int depth) {
    if (depth > 16) return;
    for (const pu::MenuItemInfo& item : pu::MenuItems(source)) {
        QString text = QString::fromUtf8(item.text.c_str());
        bool enabled = (item.state & (MF_GRAYED | MF_DISABLED)) == 0;
        if (item.state & MF_SEPARATOR) {
            if (menu) menu->addSeparator();
            continue;
        }
        if (item.submenu) {
            QMenu* sub = menu ? menu->addMenu(text) : bar->addMenu(text);
            sub->setEnabled(enabled);
            fillMenu(nullptr, sub, hwnd, item.submenu, depth + 1);
            continue;
        }
        QAction* action = menu ? menu->addAction(text) : bar->addAction(text);
        // updateInPlace compares this id to see whether the action still stands for the same
        // command.
        action->setData(item.id);
        action->setEnabled(enabled);
        action->setShortcut(menuShortcut(text));
        if (item.state & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        UINT id = item.id;
        // The timer is bound to no object and the values are copied, so the command still goes out
        // if the bar and its actions are replaced before it fires.
        QObject::connect(action, &QAction::triggered, this, [hwnd, id] {
            // After the menu has closed.
            QTimer::singleShot(0, [hwnd, id] {
                pu::UserMenuCommand(hwnd, id);
                SyncAfterInput(hwnd);
            });
        });
    }
}

void Presenter::makeTray(HWND hwnd, const pu::WindowInfo& info) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    const QImage* icon = info.classIcon ? platform::gdi::IconImage(info.classIcon) : nullptr;
    tray_ = new QSystemTrayIcon(this);
    trayWindow_ = hwnd;
    if (icon) tray_->setIcon(QIcon(QPixmap::fromImage(*icon)));
    tray_->setToolTip(QString::fromUtf8(info.text.c_str()));
    auto* menu = new QMenu;
    // The tray icon does not own its context menu, so the menu is tied to the icon's end here.
    QObject::connect(tray_, &QObject::destroyed, menu, &QObject::deleteLater);
    // Filled each time it opens, so texts and greyed items match the system menu of that moment.
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        HMENU system = IsWindow(trayWindow_) ? GetSystemMenu(trayWindow_, FALSE) : nullptr;
        for (const pu::MenuItemInfo& item : pu::MenuItems(system)) {
            if (item.state & MF_SEPARATOR) {
                menu->addSeparator();
                continue;
            }
            if (item.submenu) continue;
            QAction* a = menu->addAction(QString::fromUtf8(item.text.c_str()));
            // While the window is disabled, every command is greyed, whatever its own state.
            a->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0 &&
                          IsWindowEnabled(trayWindow_));
            UINT id = item.id;
            QObject::connect(a, &QAction::triggered, this, [this, id] {
                // Runs once the menu's own handling is over; with the presenter as context, the
                // call is dropped if the presenter is gone by then.
                QTimer::singleShot(0, this, [this, id] {
                    QPoint p = QCursor::pos();
                    pu::UserSystemCommand(trayWindow_, id, p.x(), p.y());
                    syncAll();
                });
            });
        }
    });
    tray_->setContextMenu(menu);
    tray_->show();
}

} // namespace platform::qt::detail
