// The presenter's core: a widget for each window of the model, kept up to
// date from the model's change reports; the wait inside Qt's event loop;
// message boxes; the desktop's end of the session.
#include "platform/qt/presenter.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/widgets.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::qt {

namespace pu = platform::user;
using namespace platform::qt::detail;

namespace {

struct Entry {
    pu::Kind kind = pu::Kind::Window;
    QWidget* widget = nullptr; // the control, or a top-level window's client area
    TopWindow* top = nullptr;  // top-level windows and dialogs
    bool coloured = false;     // WM_CTLCOLOR asked
    HMENU shownMenu = nullptr; // the menu the menu bar shows
};

class Presenter;
Presenter* presenter = nullptr;

class Presenter : public QObject, public MessageBoxPresenter {
  public:
    Presenter() {
        syncTimer_.setSingleShot(true);
        syncTimer_.setInterval(0);
        QObject::connect(&syncTimer_, &QTimer::timeout, this, [this] { syncAll(); });
        modalTimer_.setSingleShot(true);
        QObject::connect(&modalTimer_, &QTimer::timeout, this, [this] { modalDispatch(); });
    }

    // --- Model changes ---

    static void observe(const pu::ChangeEvent& event, void* context) {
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

    void onChange(const pu::ChangeEvent& e) {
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

    void markDirty(HWND hwnd) {
        if (!hwnd) return;
        dirty_.insert(hwnd);
        startSync();
    }

    void startSync() {
        if (!syncTimer_.isActive()) syncTimer_.start();
    }

    void syncAll() {
        // Creation order, so parents come before their children.
        if (!dirty_.empty())
            for (HWND hwnd : pu::allWindows())
                if (dirty_.count(hwnd)) sync(hwnd);
        dirty_.clear();
        if (menusDirty_) {
            menusDirty_ = false;
            for (auto& [hwnd, entry] : entries_)
                if (entry.top) showMenuBar(hwnd, entry);
        }
    }

    // --- Widgets ---

    Entry* find(HWND hwnd) {
        auto it = entries_.find(hwnd);
        return it == entries_.end() ? nullptr : &it->second;
    }

    // The widget of a window, made on first need (a child can be reported
    // before its parent, whose creation is still running).
    Entry* ensure(HWND hwnd, int depth = 0) {
        if (Entry* e = find(hwnd)) return e;
        pu::WindowInfo info;
        if (depth > 32 || !pu::windowInfo(hwnd, &info)) return nullptr;
        if (info.parent == HWND_MESSAGE) return nullptr;
        Entry entry;
        entry.kind = info.kind;
        bool child = (info.style & WS_CHILD) != 0;
        if (!child) {
            QWidget* owner = nullptr;
            if (info.owner)
                if (Entry* o = ensure(info.owner, depth + 1)) owner = o->top;
            auto* top = new TopWindow(hwnd, info.kind == pu::Kind::Dialog, owner);
            entry.top = top;
            entry.widget = top->client();
            QColor bg;
            if (platform::gdi::brushColor(pu::classBackground(hwnd), &bg))
                top->client()->setBackground(bg, true);
            if (const QImage* icon =
                    info.classIcon ? platform::gdi::iconImage(info.classIcon) : nullptr)
                top->setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
            MINMAXINFO limits = pu::sizeLimits(hwnd);
            RECT f = pu::frameInsets(hwnd);
            top->setMinimumSize(
                std::max(1, static_cast<int>(limits.ptMinTrackSize.x - f.left - f.right)),
                std::max(1, static_cast<int>(limits.ptMinTrackSize.y - f.top - f.bottom)));
        } else {
            Entry* parent = ensure(GetParent(hwnd), depth + 1);
            if (!parent) return nullptr;
            QWidget* container = parent->widget;
            entry.widget = makeControl(hwnd, info, container);
            if (!entry.widget) return nullptr;
            watch(entry.widget, hwnd);
        }
        auto [it, inserted] = entries_.emplace(hwnd, entry);
        (void)inserted;
        if (entry.top) showMenuBar(hwnd, it->second);
        return &it->second;
    }

    QWidget* makeControl(HWND hwnd, const pu::WindowInfo& info, QWidget* parent) {
        DWORD low = info.style & 0xFFFF;
        switch (info.kind) {
        case pu::Kind::Button: {
            DWORD type = low & BS_TYPEMASK;
            if (type == BS_GROUPBOX) return new QGroupBox(parent);
            QAbstractButton* b;
            if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
                b = new QCheckBox(parent);
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                auto* r = new QRadioButton(parent);
                r->setAutoExclusive(false);
                b = r;
            } else {
                auto* p = new QPushButton(parent);
                p->setAutoDefault(false);
                p->setDefault(type == BS_DEFPUSHBUTTON);
                b = p;
            }
            QObject::connect(b, &QAbstractButton::clicked, b, [hwnd] {
                pu::userClickButton(hwnd);
                syncAfterInput(hwnd);
            });
            return b;
        }
        case pu::Kind::Static: {
            auto* l = new QLabel(parent);
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(((low & SS_TYPEMASK) == SS_CENTER  ? Qt::AlignHCenter
                             : (low & SS_TYPEMASK) == SS_RIGHT ? Qt::AlignRight
                                                               : Qt::AlignLeft) |
                            Qt::AlignTop);
            if (info.style & WS_BORDER) {
                l->setFrameShape(QFrame::Box);
                l->setLineWidth(1);
            }
            return l;
        }
        case pu::Kind::ScrollBar:
            return new ScrollBarWidget(hwnd, (low & SBS_VERT) ? Qt::Vertical : Qt::Horizontal,
                                       parent);
        case pu::Kind::ListBox: {
            auto* l = new ListBoxWidget(hwnd, parent);
            l->setFrameStyle((info.style & WS_BORDER) ? (QFrame::Box | QFrame::Plain)
                                                      : QFrame::NoFrame);
            l->setLineWidth(1);
            return l;
        }
        case pu::Kind::ComboBox:
            return new ComboBoxWidget(hwnd, parent);
        case pu::Kind::Edit: {
            auto* e = new QLineEdit(parent);
            e->setReadOnly((low & ES_READONLY) != 0);
            e->setFrame((info.style & WS_BORDER) != 0);
            QObject::connect(e, &QLineEdit::textEdited, e, [hwnd](const QString& t) {
                pu::userEditText(hwnd, t.toUtf8().constData());
                syncAfterInput(hwnd);
            });
            return e;
        }
        default: {
            // A child window of the program's own class: its drawing.
            return new ClientArea(hwnd, parent);
        }
        }
    }

    // Clicks on a control tell its parents (WM_PARENTNOTIFY); focus moves
    // reach the model.
    void watch(QWidget* widget, HWND hwnd) {
        widget->setProperty("quarnHwnd", QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
        widget->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            area->viewport()->setProperty("quarnHwnd",
                                          QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
            area->viewport()->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::FocusIn)
            return false;
        QVariant v = object->property("quarnHwnd");
        if (!v.isValid()) return false;
        HWND hwnd = reinterpret_cast<HWND>(v.value<quintptr>());
        if (event->type() == QEvent::FocusIn) {
            pu::userFocus(hwnd);
            return false;
        }
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton) return false;
        Entry* entry = find(hwnd);
        QWidget* w = qobject_cast<QWidget*>(object);
        if (!entry || !w) return false;
        QPoint p = w->mapTo(entry->widget, me->position().toPoint());
        // Only the parents hear of it here; the control handles the click itself.
        notifyParentsOfClick(hwnd, me->button() == Qt::LeftButton ? WM_LBUTTONDOWN : WM_RBUTTONDOWN,
                             p);
        return false;
    }

    void notifyParentsOfClick(HWND child, UINT message, QPoint p) {
        POINT q{p.x(), p.y()};
        ClientToScreen(child, &q);
        for (HWND cur = child; cur;) {
            pu::WindowInfo info;
            if (!pu::windowInfo(cur, &info) || !(info.style & WS_CHILD)) break;
            HWND parent = info.parent;
            POINT local = q;
            ScreenToClient(parent, &local);
            SendMessage(parent, WM_PARENTNOTIFY, message,
                        MAKELPARAM(static_cast<WORD>(local.x), static_cast<WORD>(local.y)));
            cur = parent;
        }
        startSync();
    }

    // The system menu of the first shown main window is also the tray
    // icon's menu, where the desktop has a tray.
    void makeTray(HWND hwnd, const pu::WindowInfo& info) {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
        const QImage* icon = info.classIcon ? platform::gdi::iconImage(info.classIcon) : nullptr;
        tray_ = new QSystemTrayIcon(this);
        trayWindow_ = hwnd;
        if (icon) tray_->setIcon(QIcon(QPixmap::fromImage(*icon)));
        tray_->setToolTip(QString::fromUtf8(info.text.c_str()));
        auto* menu = new QMenu;
        QObject::connect(tray_, &QObject::destroyed, menu, &QObject::deleteLater);
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            menu->clear();
            HMENU system = IsWindow(trayWindow_) ? GetSystemMenu(trayWindow_, FALSE) : nullptr;
            for (const pu::MenuItemInfo& item : pu::menuItems(system)) {
                if (item.state & MF_SEPARATOR) {
                    menu->addSeparator();
                    continue;
                }
                if (item.submenu) continue;
                QAction* a = menu->addAction(QString::fromUtf8(item.text.c_str()));
                a->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0 &&
                              IsWindowEnabled(trayWindow_));
                UINT id = item.id;
                QObject::connect(a, &QAction::triggered, this, [this, id] {
                    QTimer::singleShot(0, this, [this, id] {
                        QPoint p = QCursor::pos();
                        pu::userSystemCommand(trayWindow_, id, p.x(), p.y());
                        syncAll();
                    });
                });
            }
        });
        tray_->setContextMenu(menu);
        tray_->show();
    }

    void forget(HWND hwnd) {
        if (hwnd == trayWindow_ && tray_) {
            tray_->hide();
            tray_->deleteLater();
            tray_ = nullptr;
            trayWindow_ = nullptr;
        }
        auto it = entries_.find(hwnd);
        if (it == entries_.end()) return;
        Entry entry = it->second;
        entries_.erase(it);
        dirty_.erase(hwnd);
        if (grabbed_ == entry.widget) grabbed_ = nullptr;
        QWidget* w = entry.top ? static_cast<QWidget*>(entry.top) : entry.widget;
        if (w) {
            w->hide();
            // Later, as the widget may be in the middle of its own signal.
            w->deleteLater();
        }
    }

    void sync(HWND hwnd) {
        Entry* entry = ensure(hwnd);
        pu::WindowInfo info;
        if (!entry || !pu::windowInfo(hwnd, &info)) return;
        QString text = QString::fromUtf8(info.text.c_str());
        if (entry->top) {
            TopWindow* top = entry->top;
            top->syncing = true;
            top->setWindowTitle(text);
            top->setInputEnabled(info.enabled);
            top->place(info.rect.left, info.rect.top, info.client.right, info.client.bottom);
            if (!entry->coloured && entry->kind == pu::Kind::Dialog) {
                entry->coloured = true;
                colourFromParent(hwnd, hwnd, CTLCOLOR_DLG, entry->widget);
            }
            if (!info.visible)
                top->hide();
            else if (info.iconic)
                top->showMinimized();
            else if (!top->isVisible() || top->isMinimized())
                top->showNormal();
            if (info.visible && !tray_ && entry->kind != pu::Kind::Dialog &&
                (info.style & WS_SYSMENU))
                makeTray(hwnd, info);
            top->syncing = false;
            return;
        }
        QWidget* w = entry->widget;
        int height = info.rect.bottom - info.rect.top;
        if (entry->kind == pu::Kind::ComboBox)
            // The rectangle includes the dropped list; the widget is the edit part.
            height = std::min(height, w->sizeHint().height());
        w->setGeometry(info.rect.left, info.rect.top, info.rect.right - info.rect.left, height);
        w->setEnabled(info.enabled);
        QFont font;
        if (info.font && platform::gdi::fontOf(info.font, &font)) w->setFont(font);
        w->setUpdatesEnabled(info.redraw);
        if (!entry->coloured) {
            entry->coloured = true;
            colourFromParent(GetParent(hwnd), hwnd, pu::controlColorKind(hwnd), w);
        }
        switch (entry->kind) {
        case pu::Kind::Button:
            if (auto* g = qobject_cast<QGroupBox*>(w)) {
                g->setTitle(text);
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                QSignalBlocker block(b);
                b->setText(text);
                if (b->isCheckable() || qobject_cast<QCheckBox*>(b) ||
                    qobject_cast<QRadioButton*>(b))
                    b->setChecked(pu::buttonCheck(hwnd) != 0);
            }
            break;
        case pu::Kind::Static:
            static_cast<QLabel*>(w)->setText(text);
            break;
        case pu::Kind::ScrollBar:
            static_cast<ScrollBarWidget*>(w)->showModel();
            break;
        case pu::Kind::ListBox:
            syncList(hwnd, static_cast<ListBoxWidget*>(w), info);
            break;
        case pu::Kind::ComboBox: {
            pu::ListState state;
            pu::listState(hwnd, &state);
            auto* combo = static_cast<ComboBoxWidget*>(w);
            combo->setState(pu::listItems(hwnd), state.current, info.text);
            // The model's height includes the dropped list.
            int rowHeight = std::max(1, QFontMetrics(combo->font()).height() + 2);
            combo->setMaxVisibleItems(std::max(
                1, (static_cast<int>(info.rect.bottom - info.rect.top) - height) / rowHeight));
            break;
        }
        case pu::Kind::Edit: {
            auto* e = static_cast<QLineEdit*>(w);
            if (e->text() != text) e->setText(text);
            break;
        }
        default:
            w->update();
            break;
        }
        w->setVisible(info.visible);
    }

    void syncList(HWND hwnd, ListBoxWidget* list, const pu::WindowInfo& info) {
        pu::ListState state;
        if (!pu::listState(hwnd, &state)) return;
        int rowHeight = static_cast<int>(SendMessage(hwnd, LB_GETITEMHEIGHT, 0, 0));
        // Tab stops are dialog units of the parent's font (a dialog's, or
        // the system font's): a quarter of the average character width.
        int unitX = LOWORD(static_cast<std::uintptr_t>(GetDialogBaseUnits()));
        RECT probe{4, 0, 0, 0};
        if (MapDialogRect(GetParent(hwnd), &probe)) unitX = probe.left;
        std::vector<int> stops;
        if (state.tabStops.empty())
            for (int k = 1; k <= 32; ++k)
                stops.push_back(k * 32 * unitX / 4);
        else if (state.tabStops.size() == 1)
            for (int k = 1; k <= 64; ++k)
                stops.push_back(k * state.tabStops[0] * unitX / 4);
        else
            for (int s : state.tabStops)
                stops.push_back(s * unitX / 4);
        list->setState(pu::listItems(hwnd), state.topIndex, state.caret, rowHeight, stops,
                       (info.style & LBS_USETABSTOPS) != 0);
    }

    // WM_CTLCOLOR: the parent's brush and text colour for a control.
    void colourFromParent(HWND parent, HWND control, UINT kind, QWidget* widget) {
        if (!parent || !IsWindow(parent)) return;
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) return;
        COLORREF text = GetTextColor(dc);
        LRESULT brush =
            SendMessage(parent, WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc),
                        MAKELPARAM(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(control)),
                                   static_cast<WORD>(kind)));
        QColor colour;
        if (brush && platform::gdi::brushColor(reinterpret_cast<HBRUSH>(brush), &colour)) {
            if (auto* area = dynamic_cast<ClientArea*>(widget)) {
                area->setBackground(colour, true);
            } else {
                QPalette pal = widget->palette();
                pal.setColor(QPalette::Window, colour);
                pal.setColor(QPalette::Button, colour);
                pal.setColor(QPalette::Base, colour);
                COLORREF now = GetTextColor(dc);
                if (now != text)
                    pal.setColor(QPalette::WindowText,
                                 QColor(GetRValue(now), GetGValue(now), GetBValue(now)));
                widget->setPalette(pal);
                widget->setAutoFillBackground(true);
            }
        }
        DeleteDC(dc);
    }

    void showMenuBar(HWND hwnd, Entry& entry) {
        pu::WindowInfo info;
        if (!pu::windowInfo(hwnd, &info)) return;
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
        entry.top->syncing = true;
        entry.top->setMenuBar(bar);
        entry.top->place(info.rect.left, info.rect.top, info.client.right, info.client.bottom);
        entry.top->syncing = false;
    }

    // Brings the actions up to the menu's texts and marks; false when the
    // menu's shape (items, separators, popups, ids) is not the actions' one.
    static bool updateInPlace(const QList<QAction*>& actions, HMENU source, int depth) {
        std::vector<pu::MenuItemInfo> items = pu::menuItems(source);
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
                if (checked) a->setCheckable(true);
                a->setChecked(checked);
                if (!checked) a->setCheckable(false);
            }
        }
        return true;
    }

    void fillMenu(QMenuBar* bar, QMenu* menu, HWND hwnd, HMENU source, int depth) {
        if (depth > 16) return;
        for (const pu::MenuItemInfo& item : pu::menuItems(source)) {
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
            action->setData(item.id);
            action->setEnabled(enabled);
            if (item.state & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            UINT id = item.id;
            QObject::connect(action, &QAction::triggered, this, [hwnd, id] {
                // After the menu has closed.
                QTimer::singleShot(0, [hwnd, id] {
                    pu::userMenuCommand(hwnd, id);
                    syncAfterInput(hwnd);
                });
            });
        }
    }

    void showFocus(HWND hwnd) {
        Entry* entry = hwnd ? ensure(hwnd) : nullptr;
        if (entry && entry->widget && !entry->widget->hasFocus())
            entry->widget->setFocus(Qt::OtherFocusReason);
    }

    void showCapture(HWND hwnd) {
        if (grabbed_) {
            grabbed_->releaseMouse();
            grabbed_ = nullptr;
        }
        Entry* entry = hwnd ? ensure(hwnd) : nullptr;
        if (entry && entry->widget && entry->widget->isVisible()) {
            entry->widget->grabMouse();
            grabbed_ = entry->widget;
        }
    }

    void showCursor() {
        Qt::CursorShape shape = Qt::ArrowCursor;
        std::uintptr_t name = pu::cursorName(GetCursor());
        if (name == reinterpret_cast<std::uintptr_t>(IDC_SIZENS))
            shape = Qt::SizeVerCursor;
        else if (name == reinterpret_cast<std::uintptr_t>(IDC_SIZEWE))
            shape = Qt::SizeHorCursor;
        else if (name == reinterpret_cast<std::uintptr_t>(IDC_WAIT))
            shape = Qt::WaitCursor;
        else if (name == reinterpret_cast<std::uintptr_t>(IDC_IBEAM))
            shape = Qt::IBeamCursor;
        else if (name == reinterpret_cast<std::uintptr_t>(IDC_CROSS))
            shape = Qt::CrossCursor;
        else if (name == reinterpret_cast<std::uintptr_t>(IDC_SIZEALL))
            shape = Qt::SizeAllCursor;
        else if (name == reinterpret_cast<std::uintptr_t>(IDC_NO))
            shape = Qt::ForbiddenCursor;
        HWND target = GetCapture() ? GetCapture() : GetActiveWindow();
        if (Entry* entry = target ? find(target) : nullptr; entry && entry->widget)
            entry->widget->setCursor(shape);
    }

    // --- The wait and loops the model does not run ---

    void watchWake(int fd) {
        if (fd < 0 || wakeNotifier_) return;
        wakeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        QObject::connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
            if (nativeDepth_ > 0) modalDispatch();
        });
    }

    void modalDispatch() {
        pu::clearWake();
        pu::dispatchWaiting();
        syncAll();
        if (nativeDepth_ > 0) {
            std::optional<std::uint64_t> next = pu::nextTimerDeadline();
            if (next) {
                std::uint64_t now = pu::clockNowNs();
                modalTimer_.start(
                    static_cast<int>(*next > now ? (*next - now + 999999) / 1000000 : 0));
            }
        }
    }

    static void wait(int fd, std::optional<std::uint64_t> deadlineNs) {
        if (!presenter || QThread::currentThread() != presenter->thread()) {
            // Another thread's loop: the plain wait on its descriptor.
            int timeoutMs = -1;
            if (deadlineNs) {
                std::uint64_t now = pu::clockNowNs();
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
            std::uint64_t now = pu::clockNowNs();
            std::uint64_t left = *deadlineNs > now ? *deadlineNs - now : 0;
            timer.start(
                static_cast<int>(std::min<std::uint64_t>((left + 999999) / 1000000, 1 << 30)));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    void beginNative() {
        ++nativeDepth_;
        pu::beginNativeModal();
        watchWake(pu::wakeDescriptor());
        modalDispatch();
    }
    void endNative() {
        pu::endNativeModal();
        --nativeDepth_;
        if (nativeDepth_ == 0) modalTimer_.stop();
    }

    int show(const MessageBoxRecord& box) override {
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
        QWidget* parent = topWidgetOf(box.owner);
        QMessageBox dialog(icon, QString::fromUtf8(box.title.c_str()),
                           QString::fromUtf8(box.text.c_str()), buttons, parent);
        dialog.setTextFormat(Qt::PlainText);
        int answer;
        {
            NativeModal loop;
            answer = dialog.exec();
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

    // --- The end of the session ---

    void endSession() {
        for (HWND hwnd : pu::allWindows()) {
            pu::WindowInfo info;
            if (!pu::windowInfo(hwnd, &info) || info.parent || (info.style & WS_CHILD) ||
                info.kind == pu::Kind::Dialog)
                continue;
            if (SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0) && IsWindow(hwnd))
                SendMessage(hwnd, WM_CLOSE, 0, 0);
        }
        syncAll();
    }

    std::unordered_map<HWND, Entry> entries_;

  private:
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
    QWidget* w = widgetOf(hwnd);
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

namespace detail {

void syncAfterInput(HWND hwnd) {
    // The answer to the input is shown at once.
    (void)hwnd;
    if (presenter) presenter->syncAll();
}

} // namespace detail

bool install(int& argc, char** argv) {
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
    platform::gdi::install();
    presenter = new Presenter;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        pu::setScreenSize(area.width(), area.height());
    }
    pu::addObserver(&Presenter::observe, presenter);
    platform::gdi::setChangeHook(OnDrawn, nullptr);
    pu::setWaitFunction(&Presenter::wait);
    SetMessageBoxPresenter(presenter);
    installFileDialogs();
    presenter->watchWake(pu::wakeDescriptor());
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, presenter,
                     [](QSessionManager&) { presenter->endSession(); });
    // Windows made before the presenter came.
    for (HWND hwnd : pu::allWindows())
        presenter->markDirty(hwnd);
    return true;
}

NativeModal::NativeModal() {
    if (presenter) presenter->beginNative();
}

NativeModal::~NativeModal() {
    if (presenter) presenter->endNative();
}

bool installed() {
    return presenter != nullptr;
}

void flush() {
    if (!presenter) return;
    ShowPendingDraws();
    presenter->syncAll();
    QCoreApplication::processEvents();
}

QWidget* widgetOf(HWND hwnd) {
    if (!presenter) return nullptr;
    auto it = presenter->entries_.find(hwnd);
    return it == presenter->entries_.end() ? nullptr : it->second.widget;
}

QWidget* topWidgetOf(HWND hwnd) {
    if (!presenter || !hwnd) return nullptr;
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        auto it = presenter->entries_.find(hwnd);
        if (it != presenter->entries_.end() && it->second.top) return it->second.top;
        hwnd = GetParent(hwnd);
    }
    return nullptr;
}

} // namespace platform::qt
