// The presenter's widgets for the standard controls: made for each kind,
// kept up to date, their clicks told to the parents, their colours asked.
#include "platform/qt/presenter_state.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <vector>

namespace platform::qt::detail {

namespace {

// A static control that shows a picture rather than its text: the icon its
// text names, a black rectangle or a black frame. False for a text.
bool ShowStaticPicture(QLabel* label, DWORD type, const std::string& text) {
    QPalette palette = label->palette();
    switch (type) {
    case SS_ICON:
        // An icon that cannot be found leaves the label empty, but it still counts as a picture,
        // so its name is never shown as text.
        if (const QImage* icon = platform::gdi::IconImage(LoadIcon(nullptr, text.c_str())))
            label->setPixmap(QPixmap::fromImage(*icon));
        break;
    case SS_BLACKRECT:
        palette.setColor(QPalette::Window, Qt::black);
        label->setAutoFillBackground(true);
        break;
    case SS_BLACKFRAME:
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setFrameShape(QFrame::Box);
        label->setLineWidth(1);
        break;
    default:
        return false;
    }
    label->setPalette(palette);
    // syncControl reads this mark and then leaves the label's text and colours alone.
    label->setProperty("quarnPicture", true);
    return true;
}

// A static text shows its tabs as the desktop's statics do: up to the next
// stop of eight characters (a label would show one blank).
QString ExpandTabs(const QString& text) {
    QString out;
    int column = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('\t')) {
            do {
                out += QLatin1Char(' ');
            } while (++column % 8 != 0);
        } else {
            out += c;
            column = c == QLatin1Char('\n') ? 0 : column + 1;
        }
    }
    return out;
}

} // namespace

// Makes the bare widget with the properties its style fixes for good; place, font, state and most
// texts come later from syncControl. The handlers capture the window handle by value and use the
// widget as their context, so they end with it.
QWidget* Presenter::makeControl(HWND hwnd, const pu::WindowInfo& info, QWidget* parent) {
    DWORD low = info.style & 0xFFFF;
    switch (info.kind) {
    case pu::Kind::Button: {
        DWORD type = low & BS_TYPEMASK;
        // Returns before the click handler is connected, since a QGroupBox is not a
        // QAbstractButton.
        if (type == BS_GROUPBOX) return new QGroupBox(parent);
        QAbstractButton* b;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
            b = new QCheckBox(parent);
        } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            auto* r = new QRadioButton(parent);
            // Qt would otherwise uncheck the other radio buttons of the same parent by itself;
            // here the model's check states decide, and syncControl copies them.
            r->setAutoExclusive(false);
            b = r;
        } else {
            auto* p = new QPushButton(parent);
            // Without this, a push button in a QDialog could become the default by taking the
            // focus; only the BS_DEFPUSHBUTTON style should make it so.
            p->setAutoDefault(false);
            p->setDefault(type == BS_DEFPUSHBUTTON);
            b = p;
        }
        // The signal comes from clicks and not from setChecked, so copying the model's state to
        // the widget does not return as a click.
        QObject::connect(b, &QAbstractButton::clicked, b, [hwnd] {
            pu::UserClickButton(hwnd);
            SyncAfterInput(hwnd);
        });
        return b;
    }
    case pu::Kind::Static: {
        auto* l = new QLabel(parent);
        if (ShowStaticPicture(l, low & SS_TYPEMASK, info.text)) return l;
        l->setTextFormat(Qt::PlainText);
        // One line, in the middle of its height: a label's text is never
        // pushed down by an indent (Qt indents the top of a top-aligned
        // framed label) and keeps its descenders inside the border.
        l->setAlignment(((low & SS_TYPEMASK) == SS_CENTER  ? Qt::AlignHCenter
                         : (low & SS_TYPEMASK) == SS_RIGHT ? Qt::AlignRight
                                                           : Qt::AlignLeft) |
                        Qt::AlignVCenter);
        l->setIndent(2);
        if (info.style & WS_BORDER) {
            l->setFrameShape(QFrame::Box);
            l->setLineWidth(1);
        }
        return l;
    }
    case pu::Kind::ScrollBar:
        return new ScrollBarWidget(hwnd, (low & SBS_VERT) ? Qt::Vertical : Qt::Horizontal,
                                   (info.style & WS_TABSTOP) != 0, parent);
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
        // textEdited is sent for the user's edits only, so the setText in syncControl does not
        // loop back into the model.
        QObject::connect(e, &QLineEdit::textEdited, e, [hwnd](const QString& t) {
            pu::UserEditText(hwnd, t.toUtf8().constData());
            SyncAfterInput(hwnd);
        });
        return e;
    }
    default: {
        // A child window of the program's own class: its drawing.
        return new ClientArea(hwnd, parent);
    }
    }
}

// Ties a widget to its window: eventFilter finds the handle in the property. In a scroll area the
// viewport gets the mouse events, so it needs both the property and the filter too.
void Presenter::watch(QWidget* widget, HWND hwnd) {
    widget->setProperty("quarnHwnd", QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
    widget->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        area->viewport()->setProperty("quarnHwnd",
                                      QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
        area->viewport()->installEventFilter(this);
    }
}

// Listens without consuming: every path returns false, so the widget still handles the event
// itself. Focus goes to the model, and left or right presses go to the parents.
bool Presenter::eventFilter(QObject* object, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::FocusIn) return false;
    QVariant v = object->property("quarnHwnd");
    if (!v.isValid()) return false;
    HWND hwnd = reinterpret_cast<HWND>(v.value<quintptr>());
    if (event->type() == QEvent::FocusIn) {
        pu::UserFocus(hwnd);
        return false;
    }
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton) return false;
    Entry* entry = find(hwnd);
    QWidget* w = qobject_cast<QWidget*>(object);
    if (!entry || !w) return false;
    // The press may have come to a viewport, whose origin differs from the widget's by the frame,
    // so the point is mapped to the widget first.
    QPoint p = w->mapTo(entry->widget, me->position().toPoint());
    // Only the parents hear of it here; the control handles the click itself.
    notifyParentsOfClick(hwnd, me->button() == Qt::LeftButton ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, p);
    return false;
}

// Climbs from the clicked control through its parents and sends each one WM_PARENTNOTIFY. The
// point is held in screen pixels and converted afresh for each parent, as each has its own client
// origin.
void Presenter::notifyParentsOfClick(HWND child, UINT message, QPoint p) {
    POINT q{p.x(), p.y()};
    ClientToScreen(child, &q);
    for (HWND cur = child; cur;) {
        pu::WindowInfo info;
        // Asked anew at each step, since a parent's handler may have destroyed windows. The climb
        // ends at the first window without WS_CHILD: for a button in a dialog the dialog is told,
        // and then the loop stops there.
        if (!pu::GetWindowInfo(cur, &info) || !(info.style & WS_CHILD)) break;
        HWND parent = info.parent;
        POINT local = q;
        ScreenToClient(parent, &local);
        SendMessage(parent, WM_PARENTNOTIFY, message,
                    MAKELPARAM(static_cast<WORD>(local.x), static_cast<WORD>(local.y)));
        cur = parent;
    }
    startSync();
}

// Copies the model's state to the widget and can be repeated at any time. The parent is asked for
// colours once per entry, and the widget is made visible last, when its place and contents are
// right.
void Presenter::syncControl(HWND hwnd, Entry& entry, const pu::WindowInfo& info,
                            const QString& text) {
    QWidget* w = entry.widget;
    int height = info.rect.bottom - info.rect.top;
    if (entry.kind == pu::Kind::ComboBox)
        // The rectangle includes the dropped list; the widget is the edit part.
        height = std::min(height, w->sizeHint().height());
    // A list shows its rows in the height the model gives them, inside its
    // frame.
    if (pu::ListState rows; entry.kind == pu::Kind::ListBox && pu::GetListState(hwnd, &rows))
        height = rows.rowsHeight + ((info.style & WS_BORDER) ? 2 : 0);
    w->setGeometry(info.rect.left, info.rect.top, info.rect.right - info.rect.left, height);
    w->setEnabled(info.enabled);
    QFont font;
    if (info.font && platform::gdi::FontOf(info.font, &font)) w->setFont(font);
    w->setUpdatesEnabled(info.redraw);
    // A black rectangle or frame keeps its black.
    if (!entry.coloured && !w->property("quarnPicture").toBool()) {
        // Set whether or not the parent answers with a brush, so that later syncs do not send
        // WM_CTLCOLOR again.
        entry.coloured = true;
        colourFromParent(GetParent(hwnd), hwnd, pu::ControlColorKind(hwnd), w);
    }
    switch (entry.kind) {
    case pu::Kind::Button:
        if (auto* g = qobject_cast<QGroupBox*>(w)) {
            g->setTitle(text);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // setChecked would send toggled; the blocker keeps the model's own change from being
            // reported as news.
            QSignalBlocker block(b);
            b->setText(text);
            if (b->isCheckable() || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                b->setChecked(pu::ButtonCheck(hwnd) != 0);
        }
        break;
    case pu::Kind::Static:
        if (!w->property("quarnPicture").toBool())
            static_cast<QLabel*>(w)->setText(ExpandTabs(text));
        break;
    case pu::Kind::ScrollBar:
        static_cast<ScrollBarWidget*>(w)->showModel();
        break;
    case pu::Kind::ListBox:
        syncList(hwnd, static_cast<ListBoxWidget*>(w), info);
        break;
    case pu::Kind::ComboBox: {
        pu::ListState state;
        pu::GetListState(hwnd, &state);
        auto* combo = static_cast<ComboBoxWidget*>(w);
        combo->setState(pu::ListItems(hwnd), state.current, info.text);
        // The model's height includes the dropped list.
        int rowHeight = std::max(1, QFontMetrics(combo->font()).height() + 2);
        // What the edit part leaves of the model's height is divided into rows: a height of 120
        // with an edit part of 24 leaves 96, and rows of 18 then give 5 visible items. At least
        // one is kept.
        combo->setMaxVisibleItems(
            std::max(1, (static_cast<int>(info.rect.bottom - info.rect.top) - height) / rowHeight));
        break;
    }
    case pu::Kind::Edit: {
        auto* e = static_cast<QLineEdit*>(w);
        // setText moves the cursor to the end and drops the selection, so it is called only on a
        // real difference. Text the user just typed is already in the model and leaves the cursor
        // where it was.
        if (e->text() != text) e->setText(text);
        break;
    }
    default:
        w->update();
        break;
    }
    w->setVisible(info.visible);
}

void Presenter::syncList(HWND hwnd, ListBoxWidget* list, const pu::WindowInfo& info) {
    pu::ListState state;
    if (!pu::GetListState(hwnd, &state)) return;
    int rowHeight = static_cast<int>(SendMessage(hwnd, LB_GETITEMHEIGHT, 0, 0));
    // Tab stops are dialog units of the parent's font (a dialog's, or
    // the system font's): a quarter of the average character width.
    int unitX = LOWORD(static_cast<std::uintptr_t>(GetDialogBaseUnits()));
    RECT probe{4, 0, 0, 0};
    // Four horizontal dialog units are one average character width, so mapping 4 gives unitX in
    // pixels. If the parent is no dialog, the system font's base unit stays.
    if (MapDialogRect(GetParent(hwnd), &probe)) unitX = probe.left;
    std::vector<int> stops;
    // No stops means one every 32 units, a single stop is repeated at its multiples, and several
    // are taken as they stand. With unitX 8 the default gives 64, 128 and so on, a lone 20 gives
    // 40, 80, 120, and the pair 20 and 50 gives 40 and 100. Multiplying before dividing by 4 keeps
    // the rounding loss below one pixel.
    if (state.tabStops.empty())
        for (int k = 1; k <= 32; ++k)
            stops.push_back(k * 32 * unitX / 4);
    else if (state.tabStops.size() == 1)
        for (int k = 1; k <= 64; ++k)
            stops.push_back(k * state.tabStops[0] * unitX / 4);
    else
        for (int s : state.tabStops)
            stops.push_back(s * unitX / 4);
    list->setState(pu::ListItems(hwnd), state.topIndex, state.caret, rowHeight, stops,
                   (info.style & LBS_USETABSTOPS) != 0);
}

// Asks the parent through WM_CTLCOLOR and turns the answer into Qt colours: the returned brush is
// the background, and the text colour is what the handler left in the device context. Without a
// brush that has a colour, the widget keeps its palette.
void Presenter::colourFromParent(HWND parent, HWND control, UINT kind, QWidget* widget) {
    if (!parent || !IsWindow(parent)) return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    // Read before the message, to tell afterwards whether the parent set a text colour; if not,
    // the widget keeps its own.
    COLORREF text = GetTextColor(dc);
    LRESULT brush =
        SendMessage(parent, WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc),
                    MAKELPARAM(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(control)),
                               static_cast<WORD>(kind)));
    QColor colour;
    if (brush && platform::gdi::BrushColor(reinterpret_cast<HBRUSH>(brush), &colour)) {
        if (auto* area = dynamic_cast<ClientArea*>(widget)) {
            area->setBackground(colour, true);
        } else {
            QPalette pal = widget->palette();
            // Widgets paint their backgrounds with different roles, push buttons with Button and
            // edit fields and lists with Base, so all three get the colour.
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

} // namespace platform::qt::detail
