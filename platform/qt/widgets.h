// The Qt widgets that show the window model's windows and controls. Each
// turns the user's input into the model's input calls (platform/user
// presenter.h) and shows only the model's state: a scrollbar's thumb, a list's
// selection and a combobox's text change when the model says so.
#pragma once

#include "platform/user/presenter.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QScrollBar>
#include <QWidget>

#include <vector>

class QMenuBar;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace platform::qt::detail {

// Called after every piece of user input, so the widgets show the model's
// answer at once.
void SyncAfterInput(HWND hwnd);
// The virtual key of a Qt key, 0 when there is none.
WPARAM VirtualKey(int qtKey);

// The client area of a top-level window or dialog: the drawing layer's kept
// image over the class background, mouse and keys to the window, the system
// menu on a right click.
class ClientArea : public QWidget {
  public:
    ClientArea(HWND hwnd, QWidget* parent);
    HWND hwnd() const { return hwnd_; }
    void setBackground(const QColor& color, bool valid);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void mouse(UINT message, QMouseEvent* event);
    HWND hwnd_;
    QColor background_;
    bool hasBackground_ = false;
};

// A top-level window or dialog: an optional menu bar over the client area.
class TopWindow : public QWidget {
  public:
    TopWindow(HWND hwnd, bool dialog, QWidget* owner);
    HWND hwnd() const { return hwnd_; }
    ClientArea* client() const { return client_; }
    QMenuBar* menuBar() const { return menuBar_; }
    void setMenuBar(QMenuBar* bar);
    int menuHeight() const;
    // The smallest client area the user can give a window that is not a
    // dialog (the menu bar comes on top).
    void setMinimumClientSize(QSize size);
    // Places the window as the model has it (outer position, client size).
    void place(int x, int y, int clientWidth, int clientHeight);
    // A disabled window takes no input, but keeps its look: its controls are
    // not greyed, as a window whose modal dialog is open still shows them.
    void setInputEnabled(bool enabled);
    bool syncing = false;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Local files dropped on a window that accepts them (file_dialog.h).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void layoutChildren();
    void reportPlace();
    HWND hwnd_;
    bool dialog_;
    ClientArea* client_;
    QMenuBar* menuBar_ = nullptr;
    bool inputEnabled_ = true;
    QRect lastNormal_;
    QSize minimumClient_;
};

// A list box: rows exactly rowHeight high, tab stops in pixels, the model's
// selection and first row.
class ListBoxWidget : public QAbstractScrollArea {
  public:
    ListBoxWidget(HWND hwnd, QWidget* parent);
    void setState(std::vector<platform::user::ListItem> items, int topIndex, int caret,
                  int rowHeight, std::vector<int> tabStopsPx, bool useTabStops);
    int rowHeight() const { return rowHeight_; }
    int topIndex() const { return top_; }
    // The row at a viewport y, or -1.
    int rowAt(int y) const;
    // The rectangle of a row in widget coordinates (for tests).
    QRect rowRect(int row) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateScrollBar();
    int visibleRows() const;
    HWND hwnd_;
    std::vector<platform::user::ListItem> items_;
    int top_ = 0;
    int caret_ = 0;
    int rowHeight_ = 16;
    std::vector<int> stops_;
    bool useTabStops_ = false;
    bool syncing_ = false;
};

// A scrollbar whose thumb stays where the program put it: arrows and page
// clicks send their codes (and SB_ENDSCROLL when let go); a drag sends
// SB_THUMBTRACK while the thumb follows the pointer, then SB_THUMBPOSITION
// and SB_ENDSCROLL. A wheel step or a key is a complete scroll: its line
// (or page) codes, then SB_ENDSCROLL (UserScrollKey). A tab stop takes the
// focus and shows it.
class ScrollBarWidget : public QScrollBar {
  public:
    ScrollBarWidget(HWND hwnd, Qt::Orientation orientation, bool tabStop, QWidget* parent);
    // The model's range and position.
    void showModel();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void onAction(int action);
    void send(UINT code, int position);
    void endScroll();
    HWND hwnd_;
    bool pending_ = false;
    bool dragging_ = false;
    int wheelRest_ = 0; // wheel angle not yet turned into a step (1/8 degree)
};

// A drop-down combobox with an edit field: CBN_DROPDOWN before the list
// shows, CBN_SELCHANGE when an item is picked, CBN_CLOSEUP after.
class ComboBoxWidget : public QComboBox {
  public:
    ComboBoxWidget(HWND hwnd, QWidget* parent);
    void setState(const std::vector<platform::user::ListItem>& items, int current,
                  const std::string& text);
    void showPopup() override;
    void hidePopup() override;

  private:
    HWND hwnd_;
};

} // namespace platform::qt::detail
