// The Qt 6 presenter: shows the window model (platform/user) with real Qt
// widgets and turns the user's input into the controls' messages.
//
// A top-level QWidget per top-level window and dialog (its menu as a QMenuBar,
// its system menu as the right-click menu of its client area), and a widget
// per control at exactly the model's place and size in client pixels:
// QPushButton / QCheckBox / QRadioButton / QGroupBox, QLabel, QScrollBar,
// QComboBox (editable: the drop-down with an edit field), QLineEdit and a list
// box of our own (rows exactly the row height, tab stops). What a window
// draws itself comes from the drawing layer's kept image, shown under the
// child widgets. The model's GetMessage, DialogBox and message boxes wait
// inside Qt's event loop; a post from another thread wakes it through the
// queue's eventfd. The desktop's end of session becomes WM_QUERYENDSESSION
// and then WM_CLOSE to the top-level windows (the program turns SIGTERM and
// SIGHUP into the same).
#pragma once

#include "platform/user/user.h"

class QWidget;

namespace platform::qt {

// Installs the presenter on the calling thread (the one that owns the
// windows): makes the QApplication (unless one exists), connects the drawing
// layer, message boxes and the wait. False when no display can
// be opened (neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM is set,
// or the X server takes no client); the program may then go on without a
// presenter. Should the platform still fail while Qt starts, the process
// ends with ReportNoDisplay()'s message and status kExitNoDisplay, never with
// Qt's abort. argc and argv must outlive the presenter (Qt keeps them).
bool Install(int& argc, char** argv);

// The exit status, and the message on standard error, of a window program
// that found no display to show its window on.
constexpr int kExitNoDisplay = 3;
void ReportNoDisplay();
bool Installed();

// Brings every widget up to the model's state now (the presenter otherwise
// does it when the event loop next runs).
void Flush();
// The widget that shows a window (the client area of a top-level window or
// dialog), or null. For tests and screenshots.
QWidget* WidgetOf(HWND hwnd);
// The top-level QWidget of a top-level window or dialog, or null.
QWidget* TopWidgetOf(HWND hwnd);

// While a Qt loop of its own runs on the window thread (a QDialog::exec, a
// QMenu::exec, a file dialog), the model's posted messages, paints and timers
// keep being dispatched. Make one around such a loop.
class NativeModal {
  public:
    NativeModal();
    ~NativeModal();
    NativeModal(const NativeModal&) = delete;
    NativeModal& operator=(const NativeModal&) = delete;
};

} // namespace platform::qt
