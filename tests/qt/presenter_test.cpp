// The Qt presenter off screen: widgets at the model's places, user input
// turned into the controls' messages, no notification for the program's own
// changes, the wait inside Qt's event loop woken by another thread, menus,
// the close button, message boxes and modal dialogs.
#include "platform/gdi/gdi.h"
#include "platform/qt/presenter.h"
#include "platform/qt/widgets.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"
#include "platform/user/resource.h"
#include "support/qt_presenter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pu = platform::user;
using platform::qt::detail::ComboBoxWidget;
using platform::qt::detail::ListBoxWidget;
using platform::qt::detail::ScrollBarWidget;

namespace {

// Drives platform windows and their Qt widgets from both sides: calls that change the model are
// followed by a look at the widget, and made-up mouse, key and wheel input by a look at the
// messages the window got. RecordingProc puts those messages into the global log, and Of picks
// them out by kind. Pump carries changes between the model and Qt, so it comes between a model
// change and the look at the widget. Message boxes, dialogs and menus block, so their input is
// scheduled with a QTimer beforehand. The globals outlive a test, so a test clears or sets what it
// relies on.
struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Holds what windows of the PresenterTest class receive, in order of arrival; the controls' own
// messages do not come here, but what they tell their parent does.
std::vector<Received> log;
// What the window does with a WM_COMMAND besides recording it; null: nothing.
void (*commandHandler)(WPARAM wParam, LPARAM lParam) = nullptr;

// Recorded before the handler and DefWindowProc run, so messages these cause come later in the
// log. DefWindowProc still acts, which is why closing the window really destroys it.
LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    log.push_back(Received{h, m, w, l});
    if (m == WM_COMMAND && commandHandler) commandHandler(w, l);
    return DefWindowProc(h, m, w, l);
}

// Returns copies, so a result stays usable after the log is cleared or grows.
std::vector<Received> Of(UINT message) {
    std::vector<Received> out;
    for (const Received& r : log)
        if (r.message == message) out.push_back(r);
    return out;
}

// The low 16 bits of the handle, the form in which it is packed into one half of an lParam:
// 0x12345 gives 0x2345.
WORD Word(HWND h) {
    return static_cast<WORD>(reinterpret_cast<std::uintptr_t>(h));
}

class PresenterTest : public ::testing::Test {
  protected:
    // Once for the suite, because the menu and the class are registered under fixed names that all
    // its windows share.
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::installOffscreenPresenter());
        pu::MenuTemplate m;
        m.name = "PresenterMenu";
        // The ids and marks are what the menu test looks for: 12 is triggered, 31 starts checked,
        // 16 starts greyed and 70 carries a key after its tab.
        m.items = {
            {"&File", 0, 0, {{"Load &Song(s)\t *. Mid ", 12}, {"&Exit", 11}}},
            {"&Options",
             0,
             0,
             {{"Loop &Song", 31, MF_CHECKED}, {"Sa&ve", 16, MF_GRAYED}, {"Lyr&ics\tCtrl+L", 70}}}};
        ASSERT_TRUE(pu::RegisterMenuTemplate(m));
        WNDCLASS wc{CS_HREDRAW | CS_VREDRAW, RecordingProc, "PresenterTest"};
        wc.lpszMenuName = "PresenterMenu";
        ASSERT_TRUE(RegisterClass(&wc));
    }
    void SetUp() override {
        main_ = CreateWindow("PresenterTest", "QUARN", WS_OVERLAPPEDWINDOW, 20, 20, 620, 300,
                             nullptr, 0, nullptr);
        ASSERT_NE(main_, nullptr);
        ShowWindow(main_, SW_SHOWNORMAL);
        Pump();
        // Creating and showing the window sends messages too; tests start from an empty log.
        log.clear();
    }
    void TearDown() override {
        DestroyWindow(main_);
        Pump();
        MSG msg;
        // Whatever is still queued would reach the next test. PM_REMOVE does not take a WM_PAINT
        // away while its window has an invalid area, so the area is validated here, or the loop
        // would not end.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
    }
    // Runs the model's waiting messages and Qt's events.
    static void Pump() {
        // Several rounds, since each side can make work for the other: a dispatched message may
        // change a widget, and a Qt event may post a message.
        for (int i = 0; i < 3; ++i) {
            pu::DispatchWaiting();
            platform::qt::Flush();
        }
    }
    HWND Control(const char* cls, int id, DWORD style, int x, int y, int w, int h,
                 const char* text = "") {
        // For a child window the menu argument carries the control's id, which comes back in the
        // wParam of WM_COMMAND.
        return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, main_,
                            static_cast<std::uintptr_t>(id), nullptr);
    }
    std::vector<Received> Commands() { return Of(WM_COMMAND); }
    // A horizontal scrollbar at the tempo scrollbar's place, shown.
    ScrollBarWidget* Scrollbar(int min, int max, int pos, HWND* hwnd) {
        *hwnd = Control("SCROLLBAR", 0, SBS_HORZ, 10, 30, 100, 18);
        // The range comes first, so that the position is set against the range it belongs to; only
        // the second call asks for a redraw.
        SetScrollRange(*hwnd, SB_CTL, min, max, FALSE);
        SetScrollPos(*hwnd, SB_CTL, pos, TRUE);
        Pump();
        // Null if the widget is missing or of another type; the callers assert on it.
        return dynamic_cast<ScrollBarWidget*>(platform::qt::WidgetOf(*hwnd));
    }
    // Wheel notches over the middle of `w` (positive: up).
    static void Wheel(QWidget* w, int notches) {
        const QPoint at(w->width() / 2, w->height() / 2);
        // Qt counts 120 units to a notch and positive is up, so -1 notch is sent as -120. The
        // event goes straight to the widget and is handled before this returns.
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

    HWND main_ = nullptr;
};

TEST_F(PresenterTest, WidgetsSitAtTheModelsPlacesInClientPixels) {
    // shownHeight differs from the rectangle's height for the list box alone: 96 is asked and 98
    // shown.
    struct Case {
        const char* cls;
        DWORD style;
        QRect rect;
        int shownHeight;
    } cases[] = {{"BUTTON", BS_PUSHBUTTON, {145, 3, 65, 20}, 20},
                 {"STATIC", WS_BORDER, {115, 30, 130, 18}, 18},
                 {"SCROLLBAR", SBS_HORZ, {10, 30, 100, 18}, 18},
                 // Six whole rows of 16 pixels, and the one-pixel frame around them.
                 {"LISTBOX", WS_BORDER | LBS_NOTIFY | LBS_USETABSTOPS, {70, 130, 530, 96}, 98}};
    // All controls are made first and pumped once together, then compared by index with their
    // cases.
    std::vector<HWND> made;
    for (const Case& c : cases)
        made.push_back(
            Control(c.cls, 1, c.style, c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height()));
    HWND combo = Control("COMBOBOX", 207, CBS_DROPDOWN, 10, 80, 120, 180);
    Pump();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QWidget* w = platform::qt::WidgetOf(made[i]);
        ASSERT_NE(w, nullptr) << cases[i].cls;
        QRect shown = cases[i].rect;
        shown.setHeight(cases[i].shownHeight);
        EXPECT_EQ(w->geometry(), shown) << cases[i].cls;
        EXPECT_TRUE(w->isVisible()) << cases[i].cls;
    }
    QWidget* c = platform::qt::WidgetOf(combo);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->geometry().topLeft(), QPoint(10, 80));
    EXPECT_EQ(c->width(), 120);
    // The 180 given for a combo box counts its dropped list, so the widget's height has an upper
    // bound here and no exact value.
    EXPECT_LE(c->height(), 180) << "the edit part; the list drops below it";

    // WidgetOf gives the client area, which must match GetClientRect, while TopWidgetOf gives the
    // window around it with the title and the menu bar.
    QWidget* client = platform::qt::WidgetOf(main_);
    RECT r{};
    GetClientRect(main_, &r);
    EXPECT_EQ(client->size(), QSize(r.right, r.bottom));
    auto* top = platform::qt::TopWidgetOf(main_);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->windowTitle(), "QUARN");
    auto* bar = top->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->actions().size(), 2);
}

TEST_F(PresenterTest, AStaticTextShowsItsTabsUpToTheNextStopOfEight) {
    // The label of 19 characters needs 5 blanks to reach column 24. Eight characters already stand
    // on a stop, so their tab goes on to column 16 with 8 blanks.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {{"Free GDI-Resources:\t68% ", "Free GDI-Resources:     68% "},
                 {"ab\tc", "ab      c"},
                 {"\tx", "        x"},
                 {"12345678\ty", "12345678        y"},
                 {"no tab", "no tab"}};
    for (const Case& c : cases) {
        HWND label = Control("STATIC", 1, SS_CENTER, 10, 10, 300, 18, c.text);
        Pump();
        auto* l = qobject_cast<QLabel*>(platform::qt::WidgetOf(label));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text().toStdString(), c.shown) << c.text;
        // The next case uses the same place and id, so this label goes first.
        DestroyWindow(label);
    }
}

TEST_F(PresenterTest, ClickingAButtonSendsClickedAndTellsTheParent) {
    HWND start = Control("BUTTON", 21, BS_PUSHBUTTON, 145, 3, 65, 20, "Start");
    Pump();
    auto* button = qobject_cast<QAbstractButton*>(platform::qt::WidgetOf(start));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Start");
    log.clear();
    // A click without a position lands in the widget's centre, which the parent's coordinates
    // below rely on.
    QTest::mouseClick(button, Qt::LeftButton);
    auto c = Commands();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wParam, 21u);
    // The low half is the control's handle and the high half the notification code; wParam holds
    // the id alone.
    EXPECT_EQ(c[0].lParam, MAKELPARAM(Word(start), BN_CLICKED));
    auto notes = Of(WM_PARENTNOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, WM_LBUTTONDOWN);
    // The centre of a button 65 wide is 32, so at x 145 the click is at 177 in the parent.
    EXPECT_EQ(GET_X_LPARAM(notes[0].lParam), 145 + 32) << "the click in the parent's pixels";
}

TEST_F(PresenterTest, ListRowsAreExactlyTheRowHeightAndOnlyTheUserNotifies) {
    HWND list = Control("LISTBOX", 205, WS_BORDER | LBS_NOTIFY | LBS_USETABSTOPS, 70, 130, 300, 98);
    SendMessage(list, LB_SETITEMHEIGHT, 0, 16);
    // Index -1 appends, so the rows keep this order.
    for (const char* t : {"  0\t O", "  1\t O", "  2\t M"})
        SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t));
    SendMessage(list, LB_SETCURSEL, 0, 0);
    Pump();
    EXPECT_TRUE(Commands().empty()) << "the program's own selection sends nothing";
    auto* w = dynamic_cast<ListBoxWidget*>(platform::qt::WidgetOf(list));
    ASSERT_NE(w, nullptr);
    // Compares the tops of two neighbours, so a gap between rows would show as well as a wrong
    // height.
    EXPECT_EQ(w->rowRect(2).top() - w->rowRect(1).top(), 16);
    EXPECT_EQ(w->rowRect(0).top(), 1) << "rows start inside the one-pixel border";
    // rowRect counts from the widget's corner, border included, but the click goes to the
    // viewport, so the viewport's offset is taken off.
    QPoint inRow2 = w->rowRect(2).center() - w->viewport()->pos();
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, inRow2);
    auto c = Commands();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wParam, 205u);
    EXPECT_EQ(c[0].lParam, MAKELPARAM(Word(list), LBN_SELCHANGE));
    // The user's click has to reach the model's selection too, not just the widget's.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    QTest::mouseDClick(w->viewport(), Qt::LeftButton, {}, inRow2);
    // The last command alone is checked, because the clicks that make up a double click may send
    // others before it.
    EXPECT_EQ(Commands().back().lParam, MAKELPARAM(Word(list), LBN_DBLCLK));
}

TEST_F(PresenterTest, ScrollbarInputSendsCodesAndTheThumbStaysUntilTheProgramMovesIt) {
    HWND scroll = nullptr;
    ScrollBarWidget* bar = Scrollbar(10, 360, 120, &scroll);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 120);
    log.clear();
    // The right arrow: a line, then the end of the scroll when let go.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
    // Triggered directly, without a mouse press or a key, the page step sends its own code and no
    // end. With the two from the arrow that makes three messages.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    auto scrolls = Of(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[0].wParam, SB_LINEDOWN);
    EXPECT_EQ(scrolls[1].wParam, SB_ENDSCROLL);
    EXPECT_EQ(scrolls[2].wParam, SB_PAGEUP);
    // The halves are the other way round than in WM_COMMAND: the handle is in the high one.
    for (const Received& r : scrolls)
        EXPECT_EQ(HIWORD(r.lParam), Word(scroll));
    Pump();
    // RecordingProc records the scroll but sets no position, so the widget must still show the
    // model's 120.
    EXPECT_EQ(bar->value(), 120) << "nobody set the position";
    SetScrollPos(scroll, SB_CTL, 144, TRUE);
    Pump();
    EXPECT_EQ(bar->value(), 144);
}

// A wheel notch or a key is a whole scroll: its line codes, then the end of
// the scroll, so that nothing stays half-dragged.
TEST_F(PresenterTest, WheelAndKeysOnAScrollbarAreCompleteScrolls) {
    HWND scroll = nullptr;
    ScrollBarWidget* bar = Scrollbar(1, 100, 50, &scroll);
    ASSERT_NE(bar, nullptr);
    // Two notches up give two SB_LINEUP but a single SB_ENDSCROLL. Home and End arrive as
    // SB_THUMBPOSITION, as if the thumb had been dropped at that end.
    struct Case {
        std::function<void()> input;
        std::vector<WPARAM> codes;
    } cases[] = {
        {[&] { Wheel(bar, -1); }, {SB_LINEDOWN, SB_ENDSCROLL}},
        {[&] { Wheel(bar, 2); }, {SB_LINEUP, SB_LINEUP, SB_ENDSCROLL}},
        {[&] { QTest::keyClick(bar, Qt::Key_Right); }, {SB_LINEDOWN, SB_ENDSCROLL}},
        {[&] { QTest::keyClick(bar, Qt::Key_PageUp); }, {SB_PAGEUP, SB_ENDSCROLL}},
        {[&] { QTest::keyClick(bar, Qt::Key_End); }, {SB_THUMBPOSITION, SB_ENDSCROLL}},
        {[&] { QTest::keyClick(bar, Qt::Key_Home); }, {SB_THUMBPOSITION, SB_ENDSCROLL}},
    };
    for (const Case& c : cases) {
        log.clear();
        c.input();
        // Gathers the codes alone, so a case need not say which position its scroll carries.
        std::vector<WPARAM> codes;
        for (const Received& r : Of(WM_HSCROLL))
            codes.push_back(r.wParam);
        EXPECT_EQ(codes, c.codes);
        // Pumped before the look at the thumb, so that a move still under way in either direction
        // would show.
        Pump();
        EXPECT_EQ(bar->value(), 50) << "the thumb stays until the program moves it";
    }
}

// Tab goes the model's way through the window's controls, a scrollbar that
// is a tab stop among them, and shows the focus where the model has it.
TEST_F(PresenterTest, TabReachesTheScrollbarsThatAreTabStops) {
    // The two scrollbars differ in WS_TABSTOP and place only, so the different focus policies
    // below must come from that style.
    HWND tempo = Control("SCROLLBAR", 0, SBS_HORZ | WS_TABSTOP, 10, 30, 100, 18);
    HWND plain = Control("SCROLLBAR", 0, SBS_HORZ, 10, 55, 100, 18);
    HWND load = Control("BUTTON", 12, BS_PUSHBUTTON, 10, 80, 65, 20, "Load");
    Pump();
    QWidget* tempoBar = platform::qt::WidgetOf(tempo);
    ASSERT_NE(tempoBar, nullptr);
    EXPECT_EQ(tempoBar->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(platform::qt::WidgetOf(plain)->focusPolicy(), Qt::NoFocus);
    // The focus starts on the last control, so that one Tab has to wrap round to the first.
    SetFocus(load);
    Pump();
    // The key goes to whatever widget Qt holds focused, as a real key would; this also shows that
    // the model's SetFocus reached Qt.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Tab);
    Pump();
    // GetFocus is the model's view and hasFocus is Qt's; the two must agree.
    EXPECT_EQ(GetFocus(), tempo) << "after the last control, the first";
    EXPECT_TRUE(tempoBar->hasFocus());
    // The way back wraps too, passing over the plain scrollbar between the two.
    QTest::keyClick(tempoBar, Qt::Key_Backtab);
    Pump();
    EXPECT_EQ(GetFocus(), load);
}

// A list with more rows than fit shows its vertical scrollbar; its rows stay
// whole and the last one never moves up past the bottom.
TEST_F(PresenterTest, AListOfMoreRowsThanFitShowsItsScrollbar) {
    HWND list = Control("LISTBOX", 206, WS_BORDER | LBS_NOTIFY, 20, 188, 300, 48);
    SendMessage(list, LB_SETITEMHEIGHT, 0, 16);
    for (const char* t : {"a", "b", "c"})
        SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t));
    Pump();
    auto* w = dynamic_cast<ListBoxWidget*>(platform::qt::WidgetOf(list));
    ASSERT_NE(w, nullptr);
    // 3 x 16 = 48 pixels lie inside the border, so three rows fit and a fourth will not.
    EXPECT_EQ(w->viewport()->height(), 48) << "three whole rows";
    EXPECT_FALSE(w->verticalScrollBar()->isVisible());
    QTest::keyClick(w, Qt::Key_End);
    Pump();
    // End moves the selection to the last row, but with all rows in view there is nothing to
    // scroll.
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
    SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("d"));
    Pump();
    EXPECT_TRUE(w->verticalScrollBar()->isVisible());
    // The scrollbar counts in rows: 4 rows less the 3 that fit leave 1 step.
    EXPECT_EQ(w->verticalScrollBar()->maximum(), 1);
    QTest::keyClick(w, Qt::Key_End);
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
    // Both rectangles are in the widget's coordinates, so the bottoms can be compared directly.
    EXPECT_EQ(w->rowRect(3).bottom(), w->viewport()->geometry().bottom())
        << "the last row ends the list";
    QTest::keyClick(w, Qt::Key_Home);
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0) << "and the first comes back";
}

// However the user scrolls a list box, its parent hears of the new first
// row, so that the activity cells can follow the rows.
TEST_F(PresenterTest, ScrollingAListByWheelOrKeysTellsTheParent) {
    HWND list = Control("LISTBOX", 205, WS_BORDER | LBS_NOTIFY, 70, 130, 300, 50);
    SendMessage(list, LB_SETITEMHEIGHT, 0, 16);
    // Twenty rows are far more than fit, which leaves room for the wheel to scroll and for End to
    // go further.
    for (int i = 0; i < 20; ++i)
        SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(std::to_string(i).c_str()));
    Pump();
    auto* w = dynamic_cast<ListBoxWidget*>(platform::qt::WidgetOf(list));
    ASSERT_NE(w, nullptr);
    log.clear();
    Wheel(w->viewport(), -1);
    Pump();
    const LRESULT wheeled = SendMessage(list, LB_GETTOPINDEX, 0, 0);
    // How many rows a notch moves is left open; it must move some.
    EXPECT_GT(wheeled, 0);
    auto notes = Of(WM_PARENTNOTIFY);
    // One scroll tells the parent once, however many rows it passed.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, WM_VSCROLL);
    // The handle is in the low half and the control's id in the high one.
    EXPECT_EQ(notes[0].lParam, MAKELPARAM(Word(list), 205));
    log.clear();
    QTest::keyClick(w, Qt::Key_End);
    Pump();
    EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), wheeled);
    EXPECT_EQ(Of(WM_PARENTNOTIFY).size(), 1u);
}

TEST_F(PresenterTest, ComboBoxSendsDropDownSelChangeAndCloseUp) {
    HWND combo = Control("COMBOBOX", 209, CBS_DROPDOWN | CBS_HASSTRINGS, 145, 80, 160, 100);
    for (const char* t : {"  Port: 0, ", " Mute", " 0: Synth"})
        SendMessage(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t));
    // Shows the text without selecting through the user's path, so no command may follow.
    SetWindowText(combo, "  Port: 0, ");
    Pump();
    auto* w = dynamic_cast<ComboBoxWidget*>(platform::qt::WidgetOf(combo));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->count(), 3);
    EXPECT_EQ(w->currentText(), "  Port: 0, ");
    EXPECT_TRUE(Commands().empty());
    // Opening, choosing and closing are called one after another, which fixes the order of the
    // three codes; real keys and clicks leave the order open.
    w->showPopup();
    // Stands for the user picking row 1, without going through the popup's own input.
    emit w->activated(1);
    w->hidePopup();
    auto c = Commands();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(HIWORD(c[0].lParam), CBN_DROPDOWN);
    EXPECT_EQ(HIWORD(c[1].lParam), CBN_SELCHANGE);
    EXPECT_EQ(HIWORD(c[2].lParam), CBN_CLOSEUP);
    // The choice has to arrive in the model, index and text, and not just as a message.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    char text[32];
    GetWindowText(combo, text, sizeof text);
    EXPECT_STREQ(text, " Mute");
}

// A global because commandHandler is a plain function pointer and cannot carry a captured handle.
HWND channelChooser = nullptr;

// As the main window does: before the list opens, the selection goes to the
// track's channel (here item 3).
void selectBeforeDropDown(WPARAM, LPARAM lParam) {
    if (HIWORD(static_cast<std::uintptr_t>(lParam)) == CBN_DROPDOWN)
        SendMessage(channelChooser, CB_SETCURSEL, 3, 0);
}

TEST_F(PresenterTest, ComboBoxChoicesByKeyboardAndMouseReachTheWindow) {
    channelChooser = Control("COMBOBOX", 207, CBS_DROPDOWN | CBS_HASSTRINGS, 10, 80, 120, 180);
    for (const char* t : {"  No Channel", "  Chn:   1", "  Chn:   2", "  Chn:   3", "  Chn:   4"})
        SendMessage(channelChooser, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(t));
    SetWindowText(channelChooser, "  Chn:   2");
    // Stays in force for all later commands until it is reset at the end of this test.
    commandHandler = &selectBeforeDropDown;
    Pump();
    auto* w = dynamic_cast<ComboBoxWidget*>(platform::qt::WidgetOf(channelChooser));
    ASSERT_NE(w, nullptr);
    // Returns the codes since the last call and empties the log, so each check covers its own step
    // alone; a call whose result is dropped just clears.
    auto codes = [] {
        std::vector<WORD> out;
        for (const Received& r : Of(WM_COMMAND))
            out.push_back(HIWORD(static_cast<std::uintptr_t>(r.lParam)));
        log.clear();
        return out;
    };
    // Index and text are read together, since a choice has to change both.
    auto chosen = [&] {
        char text[32] = {};
        GetWindowText(channelChooser, text, sizeof text);
        return std::make_pair(SendMessage(channelChooser, CB_GETCURSEL, 0, 0), std::string(text));
    };

    // A key on the closed chooser picks the next item.
    w->setFocus();
    // Down then goes from item 1 to item 2, whose text is that of channel 2 because item 0 is the
    // entry for no channel.
    SendMessage(channelChooser, CB_SETCURSEL, 1, 0);
    Pump();
    QTest::keyClick(w, Qt::Key_Down);
    Pump();
    EXPECT_EQ(codes(), std::vector<WORD>{CBN_SELCHANGE});
    EXPECT_EQ(chosen(), std::make_pair(LRESULT{2}, std::string("  Chn:   2")));

    // The list opens at the item the window selected on CBN_DROPDOWN; keys
    // move in it and Enter chooses.
    w->showPopup();
    Pump();
    EXPECT_EQ(codes(), std::vector<WORD>{CBN_DROPDOWN});
    ASSERT_TRUE(w->view()->isVisible());
    // The selection was 2 before; the handler set 3 during CBN_DROPDOWN, so the popup must take
    // the model's selection after that message and not before it.
    EXPECT_EQ(w->view()->currentIndex().row(), 3);
    // Down goes from 3 to 4, and Return takes that item and closes the list.
    QTest::keyClick(w->view(), Qt::Key_Down);
    QTest::keyClick(w->view(), Qt::Key_Return);
    Pump();
    // Closing the list and the choice come in either order, as on the
    // desktop system the combobox stands for.
    std::vector<WORD> got = codes();
    // Sorting removes the order from the comparison; CBN_SELCHANGE is 1 and CBN_CLOSEUP is 8, so
    // the first now leads.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<WORD>{CBN_SELCHANGE, CBN_CLOSEUP}));
    EXPECT_EQ(chosen(), std::make_pair(LRESULT{4}, std::string("  Chn:   4")));

    // A click on an item chooses it.
    w->showPopup();
    Pump();
    // Drops the CBN_DROPDOWN, so that the next reading holds what the click caused.
    codes();
    // Opening moved the selection to 3 again, so a click on item 1 is a real change.
    const QRect item = w->view()->visualRect(w->model()->index(1, 0));
    QTest::mouseClick(w->view()->viewport(), Qt::LeftButton, {}, item.center());
    Pump();
    got = codes();
    // Counts one code and leaves aside the closing one, which may come before or after it.
    EXPECT_EQ(std::count(got.begin(), got.end(), CBN_SELCHANGE), 1);
    EXPECT_EQ(chosen(), std::make_pair(LRESULT{1}, std::string("  Chn:   1")));

    // CB_SETCURSEL -1 clears the selection and the shown text.
    SendMessage(channelChooser, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Pump();
    EXPECT_EQ(w->currentIndex(), -1);
    EXPECT_TRUE(w->currentText().isEmpty());
    EXPECT_TRUE(codes().empty()) << "the program's own change notifies nobody";
    // The pointer is global: left set, it would act on a later test's commands with the handle of
    // a combo box that is gone.
    commandHandler = nullptr;
}

TEST_F(PresenterTest, PostFromAnotherThreadWakesTheWaitInsideQtsLoop) {
    std::atomic<bool> qtRan{false};
    // Due at 10 ms, well before the post at 60 ms, so it can run in time only if the waiting
    // GetMessage keeps Qt's loop turning.
    QTimer::singleShot(10, [&] { qtRan = true; });
    std::thread poster([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        PostMessage(main_, WM_USER + 3, 7, 0);
    });
    MSG msg;
    bool got = false;
    // Other messages may come first and are dispatched as usual. GetMessage gives 0 on WM_QUIT,
    // which would end the loop with got still false.
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_USER + 3) {
            got = true;
            break;
        }
        DispatchMessage(&msg);
    }
    // The thread uses this fixture, so it must be finished before the window goes; a std::thread
    // destroyed without a join ends the program.
    poster.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_TRUE(qtRan.load()) << "Qt's events ran while GetMessage waited";
}

TEST_F(PresenterTest, MenuItemsAndTheCloseButtonReachTheWindow) {
    auto* top = platform::qt::TopWidgetOf(main_);
    auto* bar = top->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* load = nullptr;
    QAction* loop = nullptr;
    QAction* save = nullptr;
    QAction* lyrics = nullptr;
    // The bar's actions are the popups; the items are one level below, in each popup's menu.
    for (QAction* popup : bar->actions())
        for (QAction* a : popup->menu()->actions()) {
            // Two items are matched by their beginning, because their template texts go on after a
            // tab.
            if (a->text().startsWith("Load &Song")) load = a;
            if (a->text() == "Loop &Song") loop = a;
            if (a->text() == "Sa&ve") save = a;
            if (a->text().startsWith("Lyr&ics")) lyrics = a;
        }
    ASSERT_TRUE(load && loop && save && lyrics);
    // A Ctrl key after the tab is the item's key; " *. Mid " names none.
    EXPECT_EQ(lyrics->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_TRUE(load->shortcut().isEmpty());
    EXPECT_TRUE(loop->isChecked());
    EXPECT_FALSE(save->isEnabled());
    // The QAction pointers found above are used again after the change, so the marks have to be
    // updated on the same objects.
    CheckMenuItem(GetMenu(main_), 31, MF_UNCHECKED);
    EnableMenuItem(GetMenu(main_), 16, MF_ENABLED);
    Pump();
    EXPECT_FALSE(loop->isChecked()) << "marks change on the shown actions";
    EXPECT_TRUE(save->isEnabled());
    load->trigger();
    Pump();
    auto c = Commands();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wParam, 12u);
    // A menu command carries no control handle or code, so lParam is 0, unlike a button's.
    EXPECT_EQ(c[0].lParam, 0);
    bool found = false;
    // Searches the bar afresh, so this holds for the actions shown now and not just for the
    // pointer kept from before.
    for (QAction* popup : top->findChild<QMenuBar*>()->actions())
        for (QAction* a : popup->menu()->actions())
            if (a->text() == "Loop &Song") {
                found = true;
                EXPECT_FALSE(a->isChecked()) << "the menu shows the model's marks";
            }
    EXPECT_TRUE(found);

    // No pump in between: the close must have reached the window and destroyed it by the time this
    // returns.
    top->close();
    EXPECT_EQ(Of(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(IsWindow(main_)) << "DefWindowProc destroyed it";
}

int ticks = 0;
TEST_F(PresenterTest, MessageBoxKeepsDispatchingTheWindowsMessages) {
    ticks = 0;
    std::thread poster([this] {
        for (int i = 0; i < 3; ++i)
            PostMessage(main_, WM_USER + 9, 0, 0);
    });
    // All three messages are queued before the box opens and nothing pumps in between, so the loop
    // inside MessageBox has to dispatch them.
    poster.join();
    // Scheduled before the blocking call. The answer No can be told from a box that merely went
    // away.
    QTimer::singleShot(100, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            if (auto* mb = qobject_cast<QMessageBox*>(box)) mb->button(QMessageBox::No)->click();
    });
    int answer = MessageBox(main_, "Really?", "Question", MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(Of(WM_USER + 9).size(), 3u) << "posted messages were dispatched while it was open";
}

// The click comes back to this procedure as WM_COMMAND with IDCANCEL and ends the dialog with 5,
// while OK would give 1, so the result tells which button did it.
INT_PTR CancelProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // The dialog is still being set up during WM_INITDIALOG; the click waits until its loop
        // runs.
        QTimer::singleShot(50, [dlg] {
            auto* cancel =
                qobject_cast<QAbstractButton*>(platform::qt::WidgetOf(GetDlgItem(dlg, IDCANCEL)));
            if (cancel) QTest::mouseClick(cancel, Qt::LeftButton);
        });
        return TRUE;
    }
    if (msg == WM_COMMAND && (wParam == IDCANCEL || wParam == IDOK)) {
        EndDialog(dlg, wParam == IDOK ? 1 : 5);
        return TRUE;
    }
    return FALSE;
}

// A dialog is a dialog to the window manager: no minimise or maximise
// button, kept over its owner; a message box without an owner is kept over
// the active window (here the dialog).
HWND checkedOwner = nullptr;
// The timer's lambda writes this and the next flag, and the test reads them after DialogBox
// returns; they start false, so a lambda that did not run fails the test.
bool dialogLooksRight = false;
bool boxOverOwner = false;

INT_PTR CheckLookProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    // Delayed until the dialog is shown, because the native window handle and its transient parent
    // are needed.
    QTimer::singleShot(30, [dlg] {
        QWidget* top = platform::qt::TopWidgetOf(dlg);
        QWidget* owner = platform::qt::TopWidgetOf(checkedOwner);
        // A missing top widget gives empty flags, and the chain below then stops at its first
        // test.
        const Qt::WindowFlags flags = top ? top->windowFlags() : Qt::WindowFlags();
        // Customized: only the hints given, so no minimise or maximise.
        dialogLooksRight = top && owner && top->windowType() == Qt::Dialog &&
                           (flags & Qt::CustomizeWindowHint) &&
                           !(flags & Qt::WindowMinimizeButtonHint) &&
                           !(flags & Qt::WindowMaximizeButtonHint) && top->windowHandle() &&
                           top->windowHandle()->transientParent() == owner->windowHandle() &&
                           top->minimumSize() == top->maximumSize();
        // Scheduled before MessageBox, which blocks; it runs inside the box's loop, looks at the
        // parent and clicks OK so that the code below can go on.
        QTimer::singleShot(30, [top] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box's parent may be a widget inside the dialog, so the windows are compared and
            // not the parent itself.
            boxOverOwner = box && box->parentWidget() && box->parentWidget()->window() == top;
            if (box) box->button(QMessageBox::Ok)->click();
        });
        MessageBox(nullptr, "No owner", "Box", MB_OK);
        // Reached once the box is closed, so both flags are set before DialogBox returns.
        EndDialog(dlg, 1);
    });
    return TRUE;
}

TEST_F(PresenterTest, DialogsAreDialogsToTheWindowManager) {
    pu::DialogTemplate t;
    t.name = "LookDlg";
    t.caption = "Look";
    t.width = t.height = 60;
    ASSERT_TRUE(pu::RegisterDialogTemplate(t));
    checkedOwner = main_;
    // The owner is active before the dialog opens, so a box later found over the dialog has
    // followed the change of active window.
    SetActiveWindow(main_);
    EXPECT_EQ(DialogBox(nullptr, "LookDlg", main_, CheckLookProc), 1);
    EXPECT_TRUE(dialogLooksRight);
    EXPECT_TRUE(boxOverOwner);
}

// The window manager's maximise: the model marks the window maximised and
// keeps the placement before it as the restored one.
// The program's place is asked of the window manager for every place, the
// screen's corner too: a window never moved is one the manager may put
// anywhere (openbox puts it under the mouse).
TEST_F(PresenterTest, AWindowAtTheScreensCornerAsksForThatPlace) {
    for (const QPoint at : {QPoint(0, 0), QPoint(30, 40)}) {
        HWND w = CreateWindow("PresenterTest", "placed", WS_OVERLAPPEDWINDOW, at.x(), at.y(), 300,
                              200, nullptr, 0, nullptr);
        ASSERT_NE(w, nullptr);
        ShowWindow(w, SW_SHOWNORMAL);
        Pump();
        QWidget* top = platform::qt::TopWidgetOf(w);
        ASSERT_NE(top, nullptr);
        // Qt sets WA_Moved when a widget is given a position; (0, 0) is the case where a move
        // could be mistaken for no change.
        EXPECT_TRUE(top->testAttribute(Qt::WA_Moved)) << at.x() << "," << at.y();
        // The fixture destroys main_ alone, so this window is cleaned up here.
        DestroyWindow(w);
        Pump();
    }
}

TEST_F(PresenterTest, TheWindowManagersMaximiseKeepsTheRestoredPlacement) {
    RECT before{};
    GetWindowRect(main_, &before);
    QWidget* top = platform::qt::TopWidgetOf(main_);
    ASSERT_NE(top, nullptr);
    // Maximises from Qt's side, as the window manager would; the model learns of it in the pump.
    top->showMaximized();
    Pump();
    EXPECT_TRUE(IsZoomed(main_));
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(GetWindowPlacement(main_, &placement));
    // The model's current rectangle is now the maximised one, so the normal position must come
    // from what was kept before.
    EXPECT_EQ(placement.rcNormalPosition.left, before.left);
    EXPECT_EQ(placement.rcNormalPosition.top, before.top);
    EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left,
              before.right - before.left);
    EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top,
              before.bottom - before.top);
    top->showNormal();
    Pump();
    EXPECT_FALSE(IsZoomed(main_));
}

TEST_F(PresenterTest, ModalDialogShowsItsControlsAndEndsByItsButton) {
    pu::DialogTemplate t;
    t.name = "PresenterDlg";
    t.caption = "MIDI Port Selection";
    t.width = 160;
    t.height = 100;
    // Places and sizes are in dialog units, not pixels.
    t.items = {{"LISTBOX", "", 102, WS_VISIBLE | WS_BORDER | LBS_MULTIPLESEL, 10, 16, 140, 56},
               {"BUTTON", "Set", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON, 20, 80, 40, 14},
               {"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE, 100, 80, 40, 14}};
    ASSERT_TRUE(pu::RegisterDialogTemplate(t));
    // Blocks until CancelProc ends the dialog; 5 means that the click on Cancel travelled the
    // whole way.
    INT_PTR result = DialogBox(nullptr, "PresenterDlg", main_, CancelProc);
    EXPECT_EQ(result, 5);
    // The owner is disabled while the dialog runs and must be enabled again after it.
    EXPECT_TRUE(IsWindowEnabled(main_));
}

// While the owner is disabled by its modal dialog, its controls keep their
// look (nothing greyed) but take no input.
HWND ownerButton = nullptr;
// Also proves that the timer's lambda ran and found the button; without it the expected count of 0
// commands would say nothing.
bool ownerLooked = false;
std::size_t commandsWhileModal = 0;

INT_PTR ClickOwnerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        QTimer::singleShot(50, [dlg] {
            auto* start = qobject_cast<QAbstractButton*>(platform::qt::WidgetOf(ownerButton));
            // Qt must still call the button enabled although its window is disabled in the model,
            // since a disabled widget is drawn grey.
            ownerLooked = start && start->isEnabled() && start->isVisible();
            // Opening the dialog may have sent messages; the count is to cover the click alone.
            log.clear();
            if (start) QTest::mouseClick(start, Qt::LeftButton);
            commandsWhileModal = std::count_if(
                log.begin(), log.end(), [](const Received& r) { return r.message == WM_COMMAND; });
            // 7 marks this way out, as Cancel below ends with 0.
            EndDialog(dlg, 7);
        });
        return TRUE;
    }
    // The comma expression ends the dialog and then yields TRUE for a handled message.
    return msg == WM_COMMAND && wParam == IDCANCEL ? (EndDialog(dlg, 0), TRUE) : FALSE;
}

TEST_F(PresenterTest, AnOwnerUnderItsModalDialogKeepsItsLookButTakesNoInput) {
    ownerButton = Control("BUTTON", 21, BS_PUSHBUTTON, 145, 3, 65, 20, "Start");
    Pump();
    pu::DialogTemplate t;
    t.name = "OwnerDlg";
    t.caption = "Owner";
    t.width = 100;
    t.height = 40;
    t.items = {{"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE, 30, 20, 40, 14}};
    ASSERT_TRUE(pu::RegisterDialogTemplate(t));
    EXPECT_EQ(DialogBox(nullptr, "OwnerDlg", main_, ClickOwnerProc), 7);
    EXPECT_TRUE(ownerLooked) << "the owner's controls are not greyed";
    EXPECT_EQ(commandsWhileModal, 0u) << "a click on the disabled owner sends nothing";
    Pump();
    log.clear();
    // The same click as before, now with one command: the silence under the dialog was not due to
    // the click itself.
    QTest::mouseClick(qobject_cast<QAbstractButton*>(platform::qt::WidgetOf(ownerButton)),
                      Qt::LeftButton);
    EXPECT_EQ(Commands().size(), 1u) << "input comes back with the dialog's end";
}

} // namespace

namespace {

// WM_CTLCOLOR brings the device context in wParam and the kind of control in the high half of
// lParam. Labels and the dialog get a grey brush; 0 for other kinds leaves the default colours.
INT_PTR GreyProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CTLCOLOR) {
        UINT kind = HIWORD(lParam);
        if (kind == CTLCOLOR_STATIC || kind == CTLCOLOR_DLG) {
            // The background colour is the one behind the text, the brush the one for the rest, so
            // both are set to the same grey.
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(192, 192, 192));
            return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
        }
        return 0;
    }
    if (msg == WM_INITDIALOG) {
        QTimer::singleShot(30, [dlg] {
            QWidget* label = platform::qt::WidgetOf(GetDlgItem(dlg, 7));
            QWidget* list = platform::qt::WidgetOf(GetDlgItem(dlg, 102));
            // EXPECT and the null checks let the lambda go on after a failure; it has to reach the
            // key below, which closes the dialog.
            EXPECT_TRUE(label && list);
            if (label) {
                EXPECT_EQ(label->palette().color(QPalette::Window), QColor(192, 192, 192));
            }
            if (list) {
                // The list box got 0 for an answer, so the dialog's grey must not spread to it.
                EXPECT_NE(list->palette().color(QPalette::Base), QColor(192, 192, 192));
            }
            // Escape comes back as WM_COMMAND with IDCANCEL, the one place where this procedure
            // ends the dialog.
            pu::UserKey(dlg, VK_ESCAPE);
        });
        return TRUE;
    }
    if (msg == WM_COMMAND && wParam == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    return FALSE;
}

TEST_F(PresenterTest, DialogColoursComeFromItsCtlColorAnswer) {
    pu::DialogTemplate t;
    t.name = "GreyDlg";
    t.width = 100;
    t.height = 60;
    t.items = {{"STATIC", "Timer Resolution:", 7, WS_VISIBLE, 5, 5, 80, 10},
               {"LISTBOX", "", 102, WS_VISIBLE | WS_BORDER, 5, 20, 80, 30}};
    ASSERT_TRUE(pu::RegisterDialogTemplate(t));
    EXPECT_EQ(DialogBox(nullptr, "GreyDlg", main_, GreyProc), 0);
}

} // namespace

namespace {

LRESULT PaintingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        // Right and bottom are exclusive. The button made below at (60, 140) overlaps this
        // rectangle in x 60 to 69 and y 140 to 159.
        RECT r{20, 130, 70, 160};
        FillRect(dc, &r, red);
        EndPaint(h, &ps);
        // Freed after EndPaint, once the drawing is done.
        DeleteObject(red);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

TEST_F(PresenterTest, TheWindowsOwnDrawingShowsUnderItsControls) {
    WNDCLASS wc{CS_HREDRAW | CS_VREDRAW, PaintingProc, "PresenterPainting"};
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    ASSERT_TRUE(RegisterClass(&wc));
    HWND w = CreateWindow("PresenterPainting", "paint", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                          300, 250, nullptr, 0, nullptr);
    HWND button =
        CreateWindow("BUTTON", "Start", WS_CHILD | WS_VISIBLE, 60, 140, 65, 20, w, 21, nullptr);
    Pump();
    QWidget* client = platform::qt::WidgetOf(w);
    ASSERT_NE(client, nullptr);
    // Renders the client widget together with its children, so the button is in the image too.
    QImage shot = client->grab().toImage();
    // The three points are one in the red alone, one outside both red and button, and one where
    // the two overlap.
    EXPECT_EQ(QColor(shot.pixel(25, 135)), QColor(255, 0, 0)) << "the kept image";
    EXPECT_EQ(QColor(shot.pixel(150, 40)), QColor(192, 192, 192)) << "the class background";
    EXPECT_NE(QColor(shot.pixel(65, 150)), QColor(255, 0, 0)) << "the button lies over it";
    (void)button;
    DestroyWindow(w);
}

} // namespace

namespace {

TEST_F(PresenterTest, AQueueThatStaysFullDoesNotStarveQtsEvents) {
    // -1 stands for a timer that never ran; otherwise it holds how many messages had been handled
    // when it did.
    std::atomic<int> handledWhenQtRan{-1};
    int handled = 0;
    QTimer::singleShot(5, [&] { handledWhenQtRan = handled; });
    // Keeps itself busy: each message posts the next, for 150 ms.
    PostMessage(main_, WM_USER + 20, 0, 0);
    // Without a time limit the messages would keep the loop going for good.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    MSG msg;
    while (std::chrono::steady_clock::now() < until && GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message != WM_USER + 20) {
            DispatchMessage(&msg);
            continue;
        }
        ++handled;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Posted before the next GetMessage, so a message is always waiting there; a wait that ran
        // Qt's events only on an empty queue would not let the timer fire.
        PostMessage(main_, WM_USER + 20, 0, 0);
    }
    // The last round leaves its own message posted; it is taken out again.
    PeekMessage(&msg, main_, WM_USER + 20, WM_USER + 20, PM_REMOVE);
    EXPECT_GE(handledWhenQtRan.load(), 0) << "Qt's timer ran while messages kept coming";
    // Messages were handled after the timer ran too, so it ran in the midst of them and not at the
    // end.
    EXPECT_LT(handledWhenQtRan.load(), handled);
}

} // namespace

namespace {

TEST_F(PresenterTest, SystemMenuIsTheRightClickMenuAndKeepsTheLoopGoing) {
    // FALSE gives the window's own menu to change, so the item added here is the one the right
    // click shows.
    HMENU system = GetSystemMenu(main_, FALSE);
    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    AppendMenu(system, MF_STRING, 150, "&Next");
    // Queued before the menu opens, so the menu's own loop has to dispatch it.
    std::thread([this] { PostMessage(main_, WM_USER + 30, 0, 0); }).join();
    // Set before the menu opens, because sendEvent below returns only once it is closed.
    QTimer::singleShot(60, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text() == "&Next") {
                // Made the current item first, so that Return triggers it as it would for a user.
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
            }
    });
    QWidget* client = platform::qt::WidgetOf(main_);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            client->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(client, &event);
    EXPECT_EQ(Of(WM_USER + 30).size(), 1u) << "dispatched while the menu was open";
    auto sys = Of(WM_SYSCOMMAND);
    // The choice arrives as WM_SYSCOMMAND with the item's id, not as WM_COMMAND.
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(sys[0].wParam, 150u);
    EXPECT_NE(sys[0].lParam, 0);
}

} // namespace

namespace {

TEST_F(PresenterTest, DraggingTheThumbTracksThenEndsAndTheThumbGoesBack) {
    HWND scroll = Control("SCROLLBAR", 0, SBS_HORZ, 10, 55, 200, 18);
    SetScrollRange(scroll, SB_CTL, 1, 100, FALSE);
    SetScrollPos(scroll, SB_CTL, 10, TRUE);
    Pump();
    auto* bar = dynamic_cast<ScrollBarWidget*>(platform::qt::WidgetOf(scroll));
    ASSERT_NE(bar, nullptr);
    // Filled by hand because the scrollbar's own initStyleOption is protected; the style needs
    // range, position and steps to work out where the thumb lies.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    QRect handle =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(handle.isValid());
    log.clear();
    QPoint from = handle.center();
    QPoint to = from + QPoint(60, 0);
    // The last argument names the buttons held after the event, so the release passes none.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    auto scrolls = Of(WM_HSCROLL);
    // A drag may track more than once, so the end is checked from the back of the list.
    ASSERT_GE(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[0].wParam, SB_THUMBTRACK);
    // The low half holds the position and the high half the handle.
    int tracked = LOWORD(scrolls[0].lParam);
    EXPECT_GT(tracked, 10) << "the thumb's place while it is dragged";
    EXPECT_EQ(scrolls[scrolls.size() - 2].wParam, SB_THUMBPOSITION);
    // The release is at the same place as the one move, so the final position equals the first one
    // tracked.
    EXPECT_EQ(LOWORD(scrolls[scrolls.size() - 2].lParam), tracked);
    EXPECT_EQ(scrolls.back().wParam, SB_ENDSCROLL);
    Pump();
    // RecordingProc never calls SetScrollPos, so after the drag the thumb returns to the model's
    // 10.
    EXPECT_EQ(bar->value(), 10) << "the program did not take the position";
}

} // namespace
