/*
 * Shows the model's windows as Qt widgets and carries the user's input back to the model. State
 * comes in through setters such as place(), setState() and showModel(); input goes out through the
 * pu::User calls, and SyncAfterInput() then follows to bring the widgets up to date. The widgets
 * mostly do not act on input themselves: a click on a list row, for example, changes nothing here
 * until the model's new state arrives. Since setting a Qt property can raise the same events and
 * signals as the user does, flags and signal blockers mark the model's own changes so that they
 * are not reported back as input.
 */
#include "platform/qt/widgets.h"

#include "platform/gdi/gdi_qt.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/presenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWindow>

namespace platform::qt::detail {

namespace pu = platform::user;

namespace {

// Qt's buttons() gives the state after the event: a press includes its own button, a release no
// longer does. A left press with Shift held gives MK_LBUTTON | MK_SHIFT.
WPARAM MouseKeys(const QMouseEvent* e) {
    WPARAM keys = 0;
    if (e->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

// The second press of a middle double click is passed on as a plain press. Zero stands for a
// button without a message, which ClientArea::mouse() drops.
UINT ButtonMessage(Qt::MouseButton button, bool down, bool twice) {
    switch (button) {
    case Qt::LeftButton:
        return twice ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton:
        return twice ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return 0;
    }
}

// The system menu as a Qt menu; each action carries its command id.
void FillMenu(QMenu* menu, HMENU source, int depth) {
    // Stops a menu that contains itself; a submenu nested deeper than the limit appears empty.
    if (depth > 16) return;
    for (const pu::MenuItemInfo& item : pu::MenuItems(source)) {
        if (item.state & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QString text = QString::fromUtf8(item.text.c_str());
        if (item.submenu) {
            FillMenu(menu->addMenu(text), item.submenu, depth + 1);
            // A submenu's own action gets no data, which is how contextMenuEvent() tells it from a
            // command.
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setData(item.id);
        action->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
        if (item.state & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

} // namespace

// Letters and digits have virtual keys equal to their character codes, so an offset is enough:
// Key_C is 'A' + 2, which is 'C'. Function keys work alike, with Key_F5 giving VK_F1 + 4. Zero
// means that the key has no counterpart here.
WPARAM VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WPARAM>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<WPARAM>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + static_cast<WPARAM>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

// --- ClientArea ---

ClientArea::ClientArea(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
    // Without tracking, Qt reports moves only while a button is down, and the model would miss the
    // plain WM_MOUSEMOVE.
    setMouseTracking(true);
    // A click gives the background the focus, but Qt's own Tab order does not stop on it.
    setFocusPolicy(Qt::ClickFocus);
}

// With valid false the colour is kept but not used, and the palette's window colour is painted
// instead.
void ClientArea::setBackground(const QColor& color, bool valid) {
    background_ = color;
    hasBackground_ = valid;
    update();
}

void ClientArea::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    p.fillRect(rect(), hasBackground_ ? background_ : palette().color(QPalette::Window));
    // What the program has drawn lies over the background, at the origin and unscaled. Without an
    // image the background alone shows.
    if (const QImage* image = platform::gdi::WindowImage(hwnd_)) p.drawImage(0, 0, *image);
}

// The common way out for mouse events. Positions are relative to the client area, so the menu
// bar's height is already off them.
void ClientArea::mouse(UINT message, QMouseEvent* event) {
    if (message == 0) return;
    QPoint p = event->position().toPoint();
    pu::UserMouse(hwnd_, message, MouseKeys(event), p.x(), p.y());
    SyncAfterInput(hwnd_);
}

void ClientArea::mousePressEvent(QMouseEvent* event) {
    mouse(ButtonMessage(event->button(), true, false), event);
}
void ClientArea::mouseReleaseEvent(QMouseEvent* event) {
    mouse(ButtonMessage(event->button(), false, false), event);
}
void ClientArea::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so the model sees down, up, double click,
    // up.
    mouse(ButtonMessage(event->button(), true, true), event);
}
void ClientArea::mouseMoveEvent(QMouseEvent* event) {
    mouse(WM_MOUSEMOVE, event);
}

void ClientArea::keyPressEvent(QKeyEvent* event) {
    WPARAM vk = VirtualKey(event->key());
    // Tab belongs to TopWindow::focusNextPrevChild(), and a key without a virtual key means
    // nothing to the model. The base class leaves such a key unaccepted, so it can go on to the
    // parent widget.
    if (vk == 0 || vk == VK_TAB) {
        QWidget::keyPressEvent(event);
        return;
    }
    pu::UserKey(hwnd_, vk);
    SyncAfterInput(hwnd_);
}

void ClientArea::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A click on the window's background gives it the focus; a dialog hands
    // it on to its first control.
    pu::UserFocus(hwnd_);
    SyncAfterInput(hwnd_);
}

void ClientArea::contextMenuEvent(QContextMenuEvent* event) {
    pu::WindowInfo info;
    // A disabled window or one without a system menu shows no menu.
    if (!pu::GetWindowInfo(hwnd_, &info) || !(info.style & WS_SYSMENU) || !info.enabled) return;
    HMENU system = GetSystemMenu(hwnd_, FALSE);
    if (!system) return;
    QMenu menu(this);
    FillMenu(&menu, system, 0);
    QAction* chosen;
    {
        // The scope ends as soon as the menu closes, so the command below is sent outside the
        // native loop. The menu is declared before it because it owns the chosen action, which is
        // still read afterwards.
        NativeModal loop;
        chosen = menu.exec(event->globalPos());
    }
    // The action is null when the menu was dismissed without a choice.
    if (chosen && chosen->data().isValid()) {
        QPoint g = event->globalPos();
        pu::UserSystemCommand(hwnd_, chosen->data().toUInt(), g.x(), g.y());
        SyncAfterInput(hwnd_);
    }
}

// --- TopWindow ---

// A dialog is one to the window manager too: a title and a close button,
// no minimise or maximise, placed over its owner.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

TopWindow::TopWindow(HWND hwnd, bool dialog, QWidget* owner)
    : QWidget(nullptr, dialog ? kDialogFlags : Qt::WindowFlags(Qt::Window)), hwnd_(hwnd),
      dialog_(dialog), client_(new ClientArea(hwnd, this)) {
    // Closing never deletes the widget; its life ends in Presenter::forget().
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    // The owner is the window's transient parent, not its Qt parent: a
    // disabled owner (while its modal dialog runs) must not disable the
    // dialog along with it. An owner not shown yet gets its native window now.
    if (owner) {
        owner->window()->winId();
        // windowHandle() is null until the native window exists, so both windows need theirs
        // before they can be linked.
        createWinId();
        if (QWindow* own = windowHandle()) own->setTransientParent(owner->window()->windowHandle());
    }
}

void TopWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Asked again in dragMoveEvent(). A drag left unaccepted is refused, and Qt then delivers no
    // drop.
    if (DropAcceptable(hwnd_, event->mimeData())) event->acceptProposedAction();
}

void TopWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (DropAcceptable(hwnd_, event->mimeData())) event->acceptProposedAction();
}

void TopWindow::dropEvent(QDropEvent* event) {
    // From the window's coordinates to the client area's: under a menu bar 22 high, a drop at (10,
    // 50) is delivered at (10, 28).
    const QPoint where = client_->mapFrom(this, event->position().toPoint());
    if (DeliverDrop(hwnd_, event->mimeData(), where)) event->acceptProposedAction();
}

// Takes over the bar as a child of the window; null removes the present one.
void TopWindow::setMenuBar(QMenuBar* bar) {
    if (menuBar_) {
        // Later, as one of its menus may be the one that changed the model.
        menuBar_->hide();
        // Detached at once, so that the old bar is no longer a child of this window while it waits
        // for its deletion.
        menuBar_->setParent(nullptr);
        menuBar_->deleteLater();
    }
    menuBar_ = bar;
    if (bar) {
        bar->setParent(this);
        // A child added to a window already on screen stays hidden until it is shown.
        bar->show();
    }
    // The outer minimum includes the menu's height, so it is worked out again from the remembered
    // client size when the bar changes.
    setMinimumClientSize(minimumClient_);
    layoutChildren();
}

int TopWindow::menuHeight() const {
    return menuBar_ ? menuBar_->sizeHint().height() : 0;
}

// Takes the client's minimum and sets the window's: 300 by 200 under a menu 22 high becomes 300 by
// 222. For a dialog the size is only remembered, as place() fixes its size. An invalid size is not
// applied either.
void TopWindow::setMinimumClientSize(QSize size) {
    minimumClient_ = size;
    const QSize outer(size.width(), size.height() + menuHeight());
    if (!dialog_ && size.isValid() && minimumSize() != outer) setMinimumSize(outer);
}

void TopWindow::place(int x, int y, int clientWidth, int clientHeight) {
    // Moving and resizing raise events that end in reportPlace(), which would hand the model its
    // own placement back as the user's.
    syncing = true;
    // The model gives the client's size, so the menu is added: 400 by 300 with a menu 22 high
    // makes a window of 400 by 322.
    int h = clientHeight + menuHeight();
    // A dialog keeps the size of its template: a fixed size is also what
    // makes window managers that ignore the dialog hints (openbox) leave out
    // maximise.
    if (dialog_ &&
        (minimumSize() != QSize(clientWidth, h) || maximumSize() != QSize(clientWidth, h)))
        setFixedSize(clientWidth, h);
    else if (size() != QSize(clientWidth, h))
        resize(clientWidth, h);
    // A new widget already reads (0, 0); the move is what asks the window
    // manager for the place, so a window never moved is always moved.
    if (pos() != QPoint(x, y) || !testAttribute(Qt::WA_Moved)) move(x, y);
    // Needed even if the size did not change, as the menu's height may have.
    layoutChildren();
    syncing = false;
}

void TopWindow::layoutChildren() {
    int mh = menuHeight();
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), mh);
    // A window lower than its menu bar leaves a client area of height zero, not a negative one.
    client_->setGeometry(0, mh, width(), std::max(0, height() - mh));
}

void TopWindow::reportPlace() {
    // A minimised window's placement is not one the user chose, and the model keeps the one it
    // has.
    if (syncing || isMinimized()) return;
    // The placement a maximise restores to: the last one seen while the
    // window was neither maximised nor as large as the screen's area.
    const QScreen* screen = this->screen();
    if (!isMaximized() && !(screen && frameGeometry().size() == screen->availableSize()))
        lastNormal_ = QRect(pos(), size());
    // The mirror of place(): the window's position, but the client's size without the menu.
    pu::UserPlaced(hwnd_, x(), y(), client_->width(), client_->height());
    SyncAfterInput(hwnd_);
}

bool TopWindow::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab go the model's way through the window's controls.
    HWND to = GetNextDlgTabItem(hwnd_, GetFocus(), next ? FALSE : TRUE);
    // False tells Qt that the focus did not move, so the Tab is then handled as an ordinary key.
    if (!to) return false;
    SetFocus(to);
    SyncAfterInput(hwnd_);
    return true;
}

void TopWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout comes first, because reportPlace() reads the client area's size and would
    // otherwise send the old one.
    layoutChildren();
    reportPlace();
}

void TopWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    reportPlace();
}

// The widget itself stays enabled for Qt. A filter on the application, there only while the window
// is disabled, swallows the input instead, so it also covers the controls inside.
void TopWindow::setInputEnabled(bool enabled) {
    if (enabled == inputEnabled_) return;
    inputEnabled_ = enabled;
    if (enabled)
        qApp->removeEventFilter(this);
    else
        qApp->installEventFilter(this);
}

bool TopWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        break;
    default:
        // Painting, resizing and the like go through, so a disabled window still redraws.
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // True stops the event. Only widgets inside this window are meant: a dialog it owns is a
    // window of its own and keeps its input.
    return widget && widget->window() == this;
}

void TopWindow::closeEvent(QCloseEvent* event) {
    // The window decides: WM_CLOSE (a dialog: IDCANCEL).
    event->ignore();
    // The close event has been refused, so the widget stays until the model destroys the window,
    // if it does.
    pu::UserClose(hwnd_);
    SyncAfterInput(hwnd_);
}

void TopWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || syncing) return;
    // The widget's state is compared with the model's and only a difference is reported, so a
    // state that the model already has is not sent again.
    bool iconic = IsIconic(hwnd_) != FALSE;
    bool zoomed = IsZoomed(hwnd_) != FALSE;
    if (isMinimized() && !iconic)
        pu::UserShowState(hwnd_, SW_MINIMIZE);
    else if (!isMinimized() && iconic)
        pu::UserShowState(hwnd_, SW_RESTORE);
    // The window manager's maximise and restore; the restored placement is
    // the one before, however the size changes came in.
    if (!isMinimized() && isMaximized() != zoomed) {
        // lastNormal_ is the placement recorded by reportPlace() before the maximise. On a
        // restore, or if none was recorded, the present one is used.
        const QRect normal =
            isMaximized() && lastNormal_.isValid() ? lastNormal_ : QRect(pos(), size());
        // The recorded height is the window's, the model wants the client's: 322 less a menu of 22
        // gives 300.
        pu::UserMaximized(hwnd_, isMaximized(), normal.x(), normal.y(), normal.width(),
                          std::max(0, normal.height() - menuHeight()));
    }
    SyncAfterInput(hwnd_);
}

// --- ListBoxWidget ---

ListBoxWidget::ListBoxWidget(HWND hwnd, QWidget* parent)
    : QAbstractScrollArea(parent), hwnd_(hwnd) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // updateScrollBar() sets range and value itself; only a scroll by the user may reach the
        // model.
        if (syncing_) return;
        top_ = value;
        pu::UserScrollList(hwnd_, value);
        SyncAfterInput(hwnd_);
    });
}

// Replaces the whole content. The items and the row height must be set before updateScrollBar(),
// which works out the range from them.
void ListBoxWidget::setState(std::vector<pu::ListItem> items, int topIndex, int caret,
                             int rowHeight, std::vector<int> tabStopsPx, bool useTabStops) {
    items_ = std::move(items);
    top_ = topIndex;
    caret_ = caret;
    // Later a divisor in visibleRows() and rowAt(), so it must not be zero.
    rowHeight_ = std::max(1, rowHeight);
    stops_ = std::move(tabStopsPx);
    useTabStops_ = useTabStops;
    updateScrollBar();
    viewport()->update();
}

// Counts whole rows: a viewport 100 high with rows of 16 holds 6. At least one, so that a page
// step always moves.
int ListBoxWidget::visibleRows() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

void ListBoxWidget::updateScrollBar() {
    syncing_ = true;
    int rows = visibleRows();
    QScrollBar* bar = verticalScrollBar();
    // The last position puts the last item on the bottom row: 20 items with 6 visible give 0 to
    // 14. A list that fits gives 0 to 0.
    bar->setRange(0, std::max(0, static_cast<int>(items_.size()) - rows));
    bar->setPageStep(rows);
    bar->setSingleStep(1);
    bar->setValue(top_);
    syncing_ = false;
}

int ListBoxWidget::rowAt(int y) const {
    // Division rounds towards zero, so without this check a point just above the list would hit
    // the top row.
    if (y < 0) return -1;
    // With top_ at 5 and rows of 16, y = 40 is row 5 + 2 = 7. Below the last item the answer is
    // -1.
    int row = top_ + y / rowHeight_;
    return row < static_cast<int>(items_.size()) ? row : -1;
}

QRect ListBoxWidget::rowRect(int row) const {
    QRect r(0, (row - top_) * rowHeight_, viewport()->width(), rowHeight_);
    // Rows are laid out in the viewport; the result is in the list widget's own coordinates.
    return r.translated(viewport()->pos());
}

void ListBoxWidget::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setClipRegion(event->region());
    p.setFont(font());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    QFontMetrics fm(font());
    // One more than the whole rows, for the row cut off at the bottom edge.
    int rows = visibleRows() + 1;
    for (int k = 0; k < rows; ++k) {
        int row = top_ + k;
        if (row >= static_cast<int>(items_.size())) break;
        const pu::ListItem& item = items_[static_cast<std::size_t>(row)];
        QRect r(0, k * rowHeight_, viewport()->width(), rowHeight_);
        if (item.selected) p.fillRect(r, pal.color(QPalette::Highlight));
        p.setPen(pal.color(item.selected ? QPalette::HighlightedText : QPalette::Text));
        // Tab-separated columns at the tab stops.
        int x = 2;
        QString text = QString::fromUtf8(item.text.c_str());
        const QStringList parts = text.split('\t');
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                // Without a usable tab stop the next column starts one space after the text before
                // it.
                int next = x + fm.horizontalAdvance(' ');
                if (useTabStops_) {
                    // Takes the first stop beyond the text so far; stops count from the left inset
                    // of 2. With stops at 50 and 100, a first column 30 wide ends at 32 and the
                    // next starts at 52; one 60 wide ends at 62, and the next starts at 102.
                    auto it = std::find_if(stops_.begin(), stops_.end(),
                                           [&](int s) { return s + 2 > x; });
                    if (it != stops_.end()) next = *it + 2;
                }
                x = next;
            }
            p.drawText(QRect(x, r.top(), r.width() - x, rowHeight_),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
            x += fm.horizontalAdvance(parts[i]);
        }
    }
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    int row = rowAt(event->position().toPoint().y());
    if (row < 0) return;
    // The selection is not changed here; it comes back from the model through setState().
    pu::UserClickListRow(hwnd_, row);
    SyncAfterInput(hwnd_);
}

void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    int row = rowAt(event->position().toPoint().y());
    if (row < 0) return;
    pu::UserDoubleClickListRow(hwnd_, row);
    SyncAfterInput(hwnd_);
}

// Works out a target row from the caret and sends it as a click on that row, so keys and mouse
// take the same way through the model.
void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
    int n = static_cast<int>(items_.size());
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        target = caret_ - 1;
        break;
    case Qt::Key_Down:
        target = caret_ + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = n - 1;
        break;
    case Qt::Key_PageUp:
        target = caret_ - visibleRows();
        break;
    case Qt::Key_PageDown:
        target = caret_ + visibleRows();
        break;
    default:
        // F1 and the dialog keys go on to the window.
        event->ignore();
        return;
    }
    // An empty list has no row to choose, and std::clamp needs its upper bound to be no less than
    // its lower one.
    if (n == 0) return;
    // Targets may lie outside the list: PageUp from row 2 with 6 visible rows gives -4, which
    // becomes row 0.
    pu::UserClickListRow(hwnd_, std::clamp(target, 0, n - 1));
    SyncAfterInput(hwnd_);
}

void ListBoxWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The number of visible rows may have changed, and with it the range and the page step.
    updateScrollBar();
}

// --- ScrollBarWidget ---

ScrollBarWidget::ScrollBarWidget(HWND hwnd, Qt::Orientation orientation, bool tabStop,
                                 QWidget* parent)
    : QScrollBar(orientation, parent), hwnd_(hwnd) {
    // A scrollbar that is a tab stop takes the keyboard, from Tab or a click.
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
    setSingleStep(1);
    setPageStep(1);
    // Qt emits this after moving the slider but before the value follows, which lets onAction()
    // still correct the position.
    connect(this, &QAbstractSlider::actionTriggered, this,
            [this](int action) { onAction(action); });
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { dragging_ = true; });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        dragging_ = false;
        // The end is sent right here. Clearing the flag keeps endScroll(), which runs after this
        // in mouseReleaseEvent(), from sending a second one.
        pending_ = false;
        send(SB_THUMBPOSITION, sliderPosition());
        send(SB_ENDSCROLL, 0);
        showModel();
    });
}

void ScrollBarWidget::showModel() {
    pu::ScrollState s;
    if (!pu::GetScrollState(hwnd_, SB_CTL, &s)) return;
    // Keeps the model's own values from being signalled as changes.
    QSignalBlocker block(this);
    // The range goes first, as setValue() cuts to it: a position of 80 would become 50 under an
    // old maximum of 50.
    setRange(s.min, s.max);
    setValue(s.pos);
    setSliderPosition(s.pos);
}

void ScrollBarWidget::send(UINT code, int position) {
    pu::UserScroll(hwnd_, code, position);
    SyncAfterInput(hwnd_);
}

// Turns Qt's slider actions into scroll codes. The vertical names serve a horizontal bar too,
// since left and right share their values with up and down.
void ScrollBarWidget::onAction(int action) {
    UINT code;
    switch (action) {
    case SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
    case SliderSingleStepSub:
        code = SB_LINEUP;
        break;
    case SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
    case SliderPageStepSub:
        code = SB_PAGEUP;
        break;
    case SliderToMinimum:
        code = SB_TOP;
        break;
    case SliderToMaximum:
        code = SB_BOTTOM;
        break;
    case SliderMove:
        // The thumb follows the pointer while it is dragged.
        send(SB_THUMBTRACK, sliderPosition());
        return;
    default:
        return;
    }
    // Marks a scroll that still needs its SB_ENDSCROLL. An arrow held down repeats the action, but
    // endScroll() sends the end only once, on release.
    pending_ = true;
    send(code, 0);
    // Only the program moves the thumb.
    pu::ScrollState s;
    // Undoes the step that Qt has already made, or moves the thumb to where the program put it in
    // answer.
    if (pu::GetScrollState(hwnd_, SB_CTL, &s)) setSliderPosition(s.pos);
}

void ScrollBarWidget::endScroll() {
    if (pending_ && !dragging_) {
        pending_ = false;
        send(SB_ENDSCROLL, 0);
    }
    showModel();
}

void ScrollBarWidget::mouseReleaseEvent(QMouseEvent* event) {
    QScrollBar::mouseReleaseEvent(event);
    // After the base class, which ends a drag and emits sliderReleased; dragging_ is then already
    // false.
    endScroll();
}

void ScrollBarWidget::keyPressEvent(QKeyEvent* event) {
    // The model turns the key into a complete scroll (Qt's own mapping would
    // turn the arrows round); other keys (F1, Enter) go on to the window.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        event->ignore();
        return;
    }
    // Keys are swallowed during a drag, so that no second scroll mixes with the one under way.
    if (dragging_) {
        event->accept();
        return;
    }
    // A key without a virtual key arrives as 0. A key that the model does not take is left to the
    // parent widget.
    if (!pu::UserScrollKey(hwnd_, VirtualKey(event->key()))) {
        event->ignore();
        return;
    }
    event->accept();
    SyncAfterInput(hwnd_);
    showModel();
}

void ScrollBarWidget::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) return;
    // The focus shows as a dotted frame around the thumb, as the desktop's
    // scrollbars mark it.
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    QPainter p(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = thumb.adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // A second frame, round the whole bar. It is one pixel smaller because drawRect() with a pen 1
    // wide reaches one pixel further right and down.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ScrollBarWidget::keyReleaseEvent(QKeyEvent* event) {
    QScrollBar::keyReleaseEvent(event);
    showModel();
}

void ScrollBarWidget::wheelEvent(QWheelEvent* event) {
    // Wheel up (or left) goes towards the minimum, as the up arrow does.
    const QPoint angle = event->angleDelta();
    // Fine wheels send parts of a notch, which add up: three turns of 50 make 150, that is one
    // step and a rest of 30. Sideways movement counts only if there is none up or down.
    wheelRest_ += angle.y() != 0 ? angle.y() : angle.x();
    event->accept();
    if (dragging_) return;
    constexpr int kStep = 120; // one notch of a wheel
    for (; wheelRest_ >= kStep; wheelRest_ -= kStep)
        onAction(SliderSingleStepSub);
    for (; wheelRest_ <= -kStep; wheelRest_ += kStep)
        onAction(SliderSingleStepAdd);
    // One end for all the steps of this event; if the rest did not reach a notch, pending_ is
    // false and none is sent.
    endScroll();
}

// --- ComboBoxWidget ---

ComboBoxWidget::ComboBoxWidget(HWND hwnd, QWidget* parent) : QComboBox(parent), hwnd_(hwnd) {
    setEditable(true);
    // Enter in the text field must not add an item, or the indexes would no longer match the
    // model's.
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    // Emitted only when the user chooses an item, not when setState() sets the index.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        pu::UserSelectComboItem(hwnd_, index);
        SyncAfterInput(hwnd_);
    });
    // Sent for typing only; setText() does not emit it, so the text set by setState() does not
    // return to the model.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        pu::UserEditText(hwnd_, text.toUtf8().constData());
        SyncAfterInput(hwnd_);
    });
}

void ComboBoxWidget::setState(const std::vector<pu::ListItem>& items, int current,
                              const std::string& text) {
    QSignalBlocker block(this);
    // The items are rebuilt only if their number or a text differs, so an unchanged list is left
    // alone.
    bool same = count() == static_cast<int>(items.size());
    for (int i = 0; same && i < count(); ++i)
        same = itemText(i) == QString::fromUtf8(items[static_cast<std::size_t>(i)].text.c_str());
    if (!same) {
        clear();
        for (const pu::ListItem& item : items)
            addItem(QString::fromUtf8(item.text.c_str()));
    }
    if (currentIndex() != current) setCurrentIndex(current);
    QString shown = QString::fromUtf8(text.c_str());
    // Must follow setCurrentIndex(), which writes the item's text into the field. Equal text is
    // not set again, as that would move the user's cursor to the end.
    if (lineEdit()->text() != shown) lineEdit()->setText(shown);
}

void ComboBoxWidget::showPopup() {
    // The model hears of it before the list opens, so that items the program fills in as an answer
    // can already be there.
    pu::UserDropDown(hwnd_);
    SyncAfterInput(hwnd_);
    QComboBox::showPopup();
}

void ComboBoxWidget::hidePopup() {
    // The other way round from showPopup(): the list is closed before the program is told.
    QComboBox::hidePopup();
    pu::UserCloseUp(hwnd_);
    SyncAfterInput(hwnd_);
}

} // namespace platform::qt::detail
