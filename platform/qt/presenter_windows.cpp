// The presenter's widgets for the model's windows: made on first need, kept
// up to date, forgotten; focus, capture and cursor shown.
#include "platform/qt/presenter_state.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <algorithm>

namespace platform::qt::detail {

// Looks only and never makes a widget, so a null result means that the window has none yet or has
// been forgotten.
Entry* Presenter::find(HWND hwnd) {
    auto it = entries_.find(hwnd);
    return it == entries_.end() ? nullptr : &it->second;
}

// Recurses up the owner or parent chain first, so that the outer widget exists before the inner
// one is built. The pointer it returns points into entries_, an unordered_map, whose elements stay
// put when others are added; it holds until forget() erases that entry.
Entry* Presenter::ensure(HWND hwnd, int depth) {
    if (Entry* e = find(hwnd)) return e;
    pu::WindowInfo info;
    // The depth limit ends a chain of owners or parents that loops. A child whose chain is cut
    // gets no widget at all, while an owned window is still made, just without its owner.
    if (depth > 32 || !pu::GetWindowInfo(hwnd, &info)) return nullptr;
    // A message-only window has nothing to show and never gets an entry.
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
        if (platform::gdi::BrushColor(pu::ClassBackground(hwnd), &bg))
            top->client()->setBackground(bg, true);
        if (const QImage* icon =
                info.classIcon ? platform::gdi::IconImage(info.classIcon) : nullptr)
            top->setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    } else {
        // The parent's widget field is its client area when it is a top-level window, so controls
        // sit below the menu bar and not over it.
        Entry* parent = ensure(GetParent(hwnd), depth + 1);
        if (!parent) return nullptr;
        QWidget* container = parent->widget;
        entry.widget = makeControl(hwnd, info, container);
        // Nothing is recorded on failure, so the next ensure() for this window tries again.
        if (!entry.widget) return nullptr;
        watch(entry.widget, hwnd);
    }
    auto [it, inserted] = entries_.emplace(hwnd, entry);
    (void)inserted;
    // The menu bar comes after the entry is stored, as showMenuBar() takes it by reference and
    // must work on the kept one, not on the local copy.
    if (entry.top) showMenuBar(hwnd, it->second);
    return &it->second;
}

void Presenter::forget(HWND hwnd) {
    // Checked before the entry is looked up, so the tray icon goes even if the window has no
    // widget.
    if (hwnd == trayWindow_ && tray_) {
        tray_->hide();
        tray_->deleteLater();
        tray_ = nullptr;
        trayWindow_ = nullptr;
    }
    auto it = entries_.find(hwnd);
    if (it == entries_.end()) return;
    // A copy, because the erase below destroys the stored entry. Erasing before hide() means that
    // a find() made by an event of the closing widget gets null.
    Entry entry = it->second;
    entries_.erase(it);
    dirty_.erase(hwnd);
    // Otherwise showCapture() would later call releaseMouse() on a deleted widget.
    if (grabbed_ == entry.widget) grabbed_ = nullptr;
    QWidget* w = entry.top ? static_cast<QWidget*>(entry.top) : entry.widget;
    if (w) {
        w->hide();
        // Later, as the widget may be in the middle of its own signal.
        w->deleteLater();
    }
}

void Presenter::sync(HWND hwnd) {
    Entry* entry = ensure(hwnd);
    pu::WindowInfo info;
    // ensure() returns a known entry without asking the model, so the window's details are fetched
    // again here and the sync is dropped if there are none.
    if (!entry || !pu::GetWindowInfo(hwnd, &info)) return;
    QString text = QString::fromUtf8(info.text.c_str());
    if (entry->top)
        syncTopWindow(hwnd, *entry, info, text);
    else
        syncControl(hwnd, *entry, info, text);
}

void Presenter::syncTopWindow(HWND hwnd, Entry& entry, const pu::WindowInfo& info,
                              const QString& text) {
    TopWindow* top = entry.top;
    top->syncing = true;
    top->setWindowTitle(text);
    top->setInputEnabled(info.enabled);
    // Asked at each sync: the limits may follow what the window's creation
    // measured (its fonts), after its widget was made.
    if (entry.kind != pu::Kind::Dialog) {
        // The model's limit counts the whole frame, while the widget wants the client size. A
        // minimum width of 200 with insets of 4 on each side gives 192; the result is never below
        // 1.
        const MINMAXINFO limits = pu::SizeLimits(hwnd);
        const RECT f = pu::FrameInsets(hwnd);
        top->setMinimumClientSize(
            QSize(std::max(1, static_cast<int>(limits.ptMinTrackSize.x - f.left - f.right)),
                  std::max(1, static_cast<int>(limits.ptMinTrackSize.y - f.top - f.bottom))));
    }
    // The dialog's colours are asked for once, at its first sync; the flag is set before the call,
    // so a nested sync does not ask again.
    if (!entry.coloured && entry.kind == pu::Kind::Dialog) {
        entry.coloured = true;
        colourFromParent(hwnd, hwnd, CTLCOLOR_DLG, entry.widget);
    }
    // Maximising is the window manager's: a maximised window takes the size
    // it gives, which comes back to the model as the user's placement.
    const bool maximised = info.visible && info.zoomed && !info.iconic;
    // Skipped only if the window is maximised on both sides. A window about to be maximised is
    // still placed first.
    if (!maximised || !top->isMaximized())
        top->place(info.rect.left, info.rect.top, info.client.right, info.client.bottom);
    if (!info.visible)
        top->hide();
    else if (info.iconic)
        top->showMinimized();
    else if (maximised && !top->isMaximized())
        top->showMaximized();
    else if (!maximised && (!top->isVisible() || top->isMinimized() || top->isMaximized()))
        top->showNormal();
    // The first window that qualifies gets the tray icon; while tray_ is set, later ones are
    // passed over.
    if (info.visible && !tray_ && entry.kind != pu::Kind::Dialog && (info.style & WS_SYSMENU))
        makeTray(hwnd, info);
    top->syncing = false;
}

void Presenter::showFocus(HWND hwnd) {
    Entry* entry = hwnd ? ensure(hwnd) : nullptr;
    if (entry && entry->widget && !entry->widget->hasFocus())
        entry->widget->setFocus(Qt::OtherFocusReason);
}

void Presenter::showCapture(HWND hwnd) {
    // The old grab goes first, so a null window just releases the mouse. A hidden widget cannot
    // take the grab, and grabbed_ then stays null.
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

void Presenter::showCursor() {
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Only the predefined cursors are told apart, by their resource names; one that matches none
    // of them is shown as the arrow.
    std::uintptr_t name = pu::CursorName(GetCursor());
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
    // The capture window comes before the active one, as it is the one receiving the mouse. find()
    // is used so that a cursor change never creates a widget.
    HWND target = GetCapture() ? GetCapture() : GetActiveWindow();
    if (Entry* entry = target ? find(target) : nullptr; entry && entry->widget)
        entry->widget->setCursor(shape);
}

} // namespace platform::qt::detail
