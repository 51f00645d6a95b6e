// The window model without a display: places and sizes, controls and the
// messages they send, painting order, dialogs from templates and their modal
// loop, menus from templates, capture and dropped files.
#include "platform/test_window.h"
#include "platform/user/end_session.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"
#include "platform/user/resource.h"
#include "support/presenters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using testwin::Received;
using testwin::TextOf;
namespace pu = platform::user;

namespace {

// Notifications in these tests pack a window handle into one 16-bit half of lParam, so the
// expected values need the handle's low 16 bits. Comparing against the full handle would fail
// wherever it is wider than that.
WORD Word(HWND h) {
    return static_cast<WORD>(reinterpret_cast<std::uintptr_t>(h));
}

// The zero defaults keep queries such as LB_GETCOUNT short, as they use neither parameter.
LRESULT Send(HWND w, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessage(w, msg, wParam, lParam);
}
// Passes the bare pointer, so the string has to outlive the call; the literals used here do.
LPARAM Text(const char* t) {
    return reinterpret_cast<LPARAM>(t);
}
// Turns -1 into a parameter with all bits set. The list messages below read that as "at the end"
// when inserting, "search from the start" when finding, and "the whole list" for LB_SETSEL.
WPARAM At(int i) {
    return static_cast<WPARAM>(static_cast<std::intptr_t>(i));
}

using WindowModelTest = testwin::WindowTest;

// --- Places and sizes ---

TEST_F(WindowModelTest, PlacesAreKeptAndTheClientAreaIsTheOuterRectLessTheFrame) {
    // The menu is made before the window because its handle goes in as the id argument, which for
    // a top-level window names the menu bar. Without the menu the client area would be 22 pixels
    // taller.
    HMENU menu = CreateMenu();
    AppendMenu(menu, MF_STRING, 11, "&Exit");
    HWND top =
        TopLevel(WS_OVERLAPPEDWINDOW, 20, 30, 620, 300, reinterpret_cast<std::uintptr_t>(menu));
    RECT r{}, c{};
    ASSERT_TRUE(GetWindowRect(top, &r));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{20, 30, 640, 330}));
    ASSERT_TRUE(GetClientRect(top, &c));
    // Frame 4 on each side, caption 20 and menu bar 22: the 8 and 50 the
    // program subtracts from the outer size.
    EXPECT_EQ(c.right, 620 - 8);
    EXPECT_EQ(c.bottom, 300 - 50);

    HWND child = Child("STATIC", top, 3, WS_BORDER, 115, 30, 130, 18);
    ASSERT_TRUE(GetWindowRect(child, &r));
    // A child is placed from the parent's client origin but reported in screen pixels: the
    // parent's left edge 20, its frame 4 and the child's own 115 make 139.
    EXPECT_EQ(r.left, 20 + 4 + 115);
    // Going down, the caption and the menu bar lie above the client area too: 30 + 4 + 20 + 22 +
    // 30 = 106.
    EXPECT_EQ(r.top, 30 + 4 + 20 + 22 + 30);
    EXPECT_EQ(r.right - r.left, 130);
    ASSERT_TRUE(GetClientRect(child, &c));
    EXPECT_EQ(c.right, 128) << "WS_BORDER takes a pixel on each side";
    EXPECT_EQ(c.bottom, 16);
}

TEST_F(WindowModelTest, SetWindowPosSendsMoveAndClientSizeAndRedrawsWithClassStyles) {
    HWND top = TopLevel(WS_OVERLAPPEDWINDOW);
    HWND list = Child("LISTBOX", top, 205, LBS_NOTIFY, 70, 130, 100, 50);
    // Creating the two windows may have logged messages of its own, so counting starts here.
    testwin::Log().clear();
    // The list's growth must not show up as a WM_SIZE in the log either: the check for no WM_SIZE
    // below covers this call as well as the move after it.
    ASSERT_TRUE(SetWindowPos(list, nullptr, 70, 130, 200, 96, SWP_NOZORDER));
    // The zeros for width and height are ignored because of SWP_NOSIZE; taken at their word they
    // would shrink the window to nothing.
    ASSERT_TRUE(SetWindowPos(top, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    RECT r{};
    GetWindowRect(top, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right - r.left, 620) << "SWP_NOSIZE keeps the size";
    auto moves = testwin::Messages(WM_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    // WM_MOVE carries the place of the client area and not of the outer rectangle: 50 plus the
    // frame of 4.
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 54) << "the client origin";
    EXPECT_TRUE(testwin::Messages(WM_SIZE).empty());

    testwin::Log().clear();
    // The place stays at 50, 60 and the size changes, so exactly one WM_SIZE is due.
    ASSERT_TRUE(MoveWindow(top, 50, 60, 700, 400, TRUE));
    auto sizes = testwin::Messages(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 700 - 8);
    // The frame at top and bottom and the caption take 4 + 20 + 4 = 28 pixels, leaving 372.
    EXPECT_EQ(HIWORD(sizes[0].lParam), 400 - 28) << "no menu: frame and caption only";
}

TEST_F(WindowModelTest, TheFirstShowTellsTheWindowItsClientSizeOnce) {
    HWND top = TopLevel(WS_OVERLAPPEDWINDOW, 20, 20, 620, 300);
    EXPECT_TRUE(testwin::Messages(WM_SIZE).empty()) << "creation sends no WM_SIZE";
    // A window is created hidden, and its first show is what reports size and place. Hiding and
    // showing it again changes neither, so the counts below stay at one.
    ShowWindow(top, SW_SHOWNORMAL);
    ShowWindow(top, SW_HIDE);
    ShowWindow(top, SW_SHOWNORMAL);
    auto sizes = testwin::Messages(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 612);
    // 300 less the frame and the caption: 300 - 28 = 272. The width above is 620 - 8 = 612.
    EXPECT_EQ(HIWORD(sizes[0].lParam), 272);
    auto moves = testwin::Messages(WM_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 24);
    // The client origin lies below the frame and the caption: 20 + 4 + 20 = 44, while across it is
    // 20 + 4 = 24.
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 44);
}

TEST_F(WindowModelTest, ShowStatesAndMaximisingHonoursMinMaxInfo) {
    // WNDCLASS takes a plain function pointer, which a lambda converts to only while it captures
    // nothing. Being static, the pointer can also be named in the registering lambda below without
    // a capture.
    static LRESULT (*const proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND h, UINT m, WPARAM w,
                                                                  LPARAM l) -> LRESULT {
        if (m == WM_GETMINMAXINFO) {
            // Limits the width alone and leaves the other fields as they came in. Returning 0
            // marks the message as handled, so RecordingProc never sees it.
            reinterpret_cast<MINMAXINFO*>(l)->ptMaxSize.x = 700;
            return 0;
        }
        return testwin::RecordingProc(h, m, w, l);
    };
    // The static initialiser runs once per process, so repeating the test in the same run does not
    // try to register the class name a second time.
    static const bool registered = [] {
        WNDCLASS wc{0, proc, "TestMaxWidth"};
        return RegisterClass(&wc) != FALSE;
    }();
    ASSERT_TRUE(registered);
    HWND top = CreateWindow("TestMaxWidth", "", WS_OVERLAPPEDWINDOW, 20, 20, 620, 300, nullptr, 0,
                            nullptr);
    // The window has a class of its own and is made without the TopLevel helper, so it has to be
    // entered in the fixture's list by hand.
    windows_.push_back(top);
    EXPECT_FALSE(IsWindowVisible(top));
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // worked, so the first show gives FALSE.
    EXPECT_FALSE(ShowWindow(top, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(top));
    ShowWindow(top, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(top));
    RECT r{};
    GetWindowRect(top, &r);
    EXPECT_EQ(r.right - r.left, 700);
    // A maximised window pushes its 4-pixel frame past the screen edge, so its left is -4. The
    // width of 700 from WM_GETMINMAXINFO is the outer width, frame included.
    EXPECT_EQ(r.left, -4);
    ShowWindow(top, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(top));
    // Leaving the minimised state takes one restore and leaving the maximised state another. The
    // second one brings back the rectangle from creation: 20 + 620 = 640 and 20 + 300 = 320.
    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(IsIconic(top));
    EXPECT_TRUE(IsZoomed(top)) << "restoring a minimised window brings back its maximised state";
    ShowWindow(top, SW_RESTORE);
    GetWindowRect(top, &r);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{20, 20, 640, 320}));
    WINDOWPLACEMENT p{};
    ASSERT_TRUE(GetWindowPlacement(top, &p));
    EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
}

TEST_F(WindowModelTest, ChildCreationAndClicksNotifyTheParent) {
    HWND top = TopLevel();
    testwin::Log().clear();
    HWND button = Child("BUTTON", top, 21, BS_PUSHBUTTON, 145, 3, 65, 20, "Start");
    auto notes = testwin::Messages(WM_PARENTNOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    // The event stands alone in wParam. The child's handle and id share lParam, the handle in the
    // low word and the id, 21, in the high word.
    EXPECT_EQ(notes[0].wParam, WM_CREATE);
    EXPECT_EQ(LOWORD(notes[0].lParam), Word(button));
    EXPECT_EQ(HIWORD(notes[0].lParam), 21);

    testwin::Log().clear();
    // The point 5, 6 is in the button's own pixels. The parent hears of it in its own client
    // pixels, so the button's place is added: 145 + 5 = 150 and 3 + 6 = 9.
    pu::UserMouse(button, WM_LBUTTONDOWN, MK_LBUTTON, 5, 6);
    notes = testwin::Messages(WM_PARENTNOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, WM_LBUTTONDOWN);
    EXPECT_EQ(GET_X_LPARAM(notes[0].lParam), 150) << "in the parent's client pixels";
    EXPECT_EQ(GET_Y_LPARAM(notes[0].lParam), 9);
}

TEST_F(WindowModelTest, EnumChildWindowsGoesDepthFirstInCreationOrderAndStops) {
    HWND top = TopLevel();
    HWND a = Child("STATIC", top, 1, 0);
    // This one is a child of a and so a grandchild of top. It must be reported before b, which is
    // what tells a depth-first walk from one that goes level by level.
    HWND a1 = Child("STATIC", a, 11, 0);
    HWND b = Child("LISTBOX", top, 2, 0, 0, 0, 10, 10, "Songs");
    std::vector<HWND> seen;
    // The callback is a plain function pointer and cannot capture, so the list to fill and the
    // window to stop at travel together through the LPARAM.
    struct Ctx {
        std::vector<HWND>* seen;
        HWND stopAt;
    } ctx{&seen, b};
    EnumChildWindows(
        top,
        [](HWND h, LPARAM l) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(l);
            c->seen->push_back(h);
            // Returning FALSE ends the walk. The window it stops at has already been recorded by
            // then.
            return h != c->stopAt;
        },
        reinterpret_cast<LPARAM>(&ctx));
    EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b}));
}

// --- Controls ---

TEST_F(WindowModelTest, ListBoxInsertsAtTheEndUnsortedAndKeepsItsSelection) {
    HWND top = TopLevel();
    HWND list = Child("LISTBOX", top, 205, LBS_NOTIFY | LBS_SORT | LBS_HASSTRINGS);
    // The insert messages return the index the item landed on, which lets the test check the order
    // as it builds the list. After the three calls it reads "ab", "b", "a": the added string goes
    // before the first item that sorts after it, even though the list is no longer in order.
    EXPECT_EQ(Send(list, LB_INSERTSTRING, At(-1), Text("b")), 0);
    EXPECT_EQ(Send(list, LB_INSERTSTRING, At(-1), Text("a")), 1) << "insert never sorts";
    EXPECT_EQ(Send(list, LB_ADDSTRING, 0, Text("ab")), 0) << "add sorts with LBS_SORT";
    EXPECT_EQ(Send(list, LB_GETCOUNT), 3);
    EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
    testwin::Log().clear();
    EXPECT_EQ(Send(list, LB_SETCURSEL, 2), 2); // "a"
    EXPECT_TRUE(Commands().empty()) << "selecting by program sends no notification";
    // The list is now "first", "ab", "b", "a". The selected "a" moved from index 2 to 3 and the
    // selection has to follow it, or it would now point at "b".
    Send(list, LB_INSERTSTRING, 0, Text("first"));
    EXPECT_EQ(Send(list, LB_GETCURSEL), 3) << "the selection moves with its item";
    // Deleting the selected item leaves nothing selected; the selection does not jump to a
    // neighbour.
    Send(list, LB_DELETESTRING, 3);
    EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
    char buffer[16];
    // LB_GETTEXT returns the length of the text, here 1 for "b", and LB_ERR for an index past the
    // end.
    EXPECT_EQ(Send(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer)), 1);
    EXPECT_STREQ(buffer, "b");
    EXPECT_EQ(Send(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
    // The exact search ignores case, so "AB" finds "ab" at index 1, but it wants the whole text:
    // "a" does not match "ab", and the item "a" is gone. LB_FINDSTRING is content with a
    // beginning, so "fi" finds "first".
    EXPECT_EQ(Send(list, LB_FINDSTRINGEXACT, At(-1), Text("AB")), 1);
    EXPECT_EQ(Send(list, LB_FINDSTRINGEXACT, At(-1), Text("a")), LB_ERR);
    EXPECT_EQ(Send(list, LB_FINDSTRING, At(-1), Text("fi")), 0);
    // LB_SETSEL belongs to multiple-selection lists and fails on this one.
    EXPECT_EQ(Send(list, LB_SETSEL, TRUE, 0), LB_ERR) << "single selection";
    Send(list, LB_RESETCONTENT);
    EXPECT_EQ(Send(list, LB_GETCOUNT), 0);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(WindowModelTest, UserClicksOnAListSendSelChangeAndDoubleClick) {
    HWND top = TopLevel();
    HWND list = Child("LISTBOX", top, 205, LBS_NOTIFY);
    // The second list differs only in lacking LBS_NOTIFY, so that its silence can be put down to
    // the style.
    HWND quiet = Child("LISTBOX", top, 206, 0);
    for (const char* t : {"0", "1", "2"}) {
        Send(list, LB_INSERTSTRING, At(-1), Text(t));
        Send(quiet, LB_INSERTSTRING, At(-1), Text(t));
    }
    testwin::Log().clear();
    pu::UserClickListRow(list, 2);
    // There is no row 7 in a list of three, so this click neither selects nor notifies. The three
    // commands expected below are one LBN_SELCHANGE for row 2, then LBN_SELCHANGE and LBN_DBLCLK
    // for the double click on row 1.
    pu::UserClickListRow(list, 7);
    pu::UserDoubleClickListRow(list, 1);
    pu::UserClickListRow(quiet, 1);
    auto c = Commands();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].wParam, 205u);
    // The command's wParam is the control's id, and lParam holds the handle in its low word and
    // the notification code in its high word.
    EXPECT_EQ(c[0].lParam, MAKELPARAM(Word(list), LBN_SELCHANGE));
    EXPECT_EQ(c[1].lParam, MAKELPARAM(Word(list), LBN_SELCHANGE));
    EXPECT_EQ(c[2].lParam, MAKELPARAM(Word(list), LBN_DBLCLK));
    EXPECT_EQ(Send(list, LB_GETCURSEL), 1);
    EXPECT_EQ(Send(quiet, LB_GETCURSEL), 1) << "without LBS_NOTIFY the click still selects";
}

TEST_F(WindowModelTest, MultipleSelectionListBox) {
    HWND top = TopLevel();
    HWND list = Child("LISTBOX", top, 102, LBS_NOTIFY | LBS_MULTIPLESEL);
    for (const char* t : {"0: a", "1: b", "2: c", "3: d"})
        Send(list, LB_INSERTSTRING, At(-1), Text(t));
    // LB_SETCURSEL is for single-selection lists; here it fails and selects nothing, as the count
    // of 2 after the next two calls confirms.
    EXPECT_EQ(Send(list, LB_SETCURSEL, 1), LB_ERR);
    Send(list, LB_SETSEL, TRUE, 0);
    Send(list, LB_SETSEL, TRUE, 2);
    EXPECT_EQ(Send(list, LB_GETSELCOUNT), 2);
    // In a multiple-selection list a click toggles its row and leaves the others alone. Row 2 was
    // selected and is cleared, row 3 becomes selected, and rows 0 and 3 remain.
    pu::UserClickListRow(list, 2);
    pu::UserClickListRow(list, 3);
    int selected[16] = {};
    ASSERT_EQ(Send(list, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(selected)), 2);
    EXPECT_EQ(selected[0], 0);
    EXPECT_EQ(selected[1], 3);
    ASSERT_EQ(Send(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(selected)), 1)
        << "at most the given number";
    // Index -1 applies the change to the whole list, so one call clears the selection.
    Send(list, LB_SETSEL, FALSE, At(-1));
    EXPECT_EQ(Send(list, LB_GETSELCOUNT), 0);
    EXPECT_EQ(Send(list, LB_GETSEL, 3), 0);
}

TEST_F(WindowModelTest, TopIndexFollowsTheSelectionAndStaysWithinTheItems) {
    HWND top = TopLevel();
    // 96 pixels of 16-pixel rows: six rows shown.
    HWND list = Child("LISTBOX", top, 205, LBS_NOTIFY, 70, 130, 200, 96);
    // The row height is set explicitly because the numbers below rest on it: 96 / 16 gives six
    // rows.
    Send(list, LB_SETITEMHEIGHT, 0, 16);
    for (int i = 0; i < 20; ++i)
        Send(list, LB_INSERTSTRING, At(-1), Text("row"));
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 0);
    // Row 10 lies below the view, which scrolls just far enough to make it the last row shown: 10
    // - 6 + 1 = 5.
    Send(list, LB_SETCURSEL, 10);
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 5) << "the selected row scrolls into view";
    // Row 2 lies above the view, so it becomes the top row itself.
    Send(list, LB_SETCURSEL, 2);
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 2);
    // The top index is held to the item count less the rows shown: 20 - 6 = 14, whatever larger
    // index is asked for.
    Send(list, LB_SETTOPINDEX, 19);
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 14) << "the last page stays full";
    pu::UserScrollList(list, 3);
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 3);
    Send(list, LB_SETTOPINDEX, 14);
    // Growing the list shows 160 / 16 = 10 rows, so the largest top index drops from 14 to 20 - 10
    // = 10. The resize itself has to pull the top row back, as no list message follows it.
    SetWindowPos(list, nullptr, 0, 0, 200, 160, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 10) << "ten rows now: the last page stays full";
    int stops[] = {14, 24};
    EXPECT_TRUE(Send(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
    pu::ListState state;
    ASSERT_TRUE(pu::GetListState(list, &state));
    EXPECT_EQ(state.tabStops, (std::vector<int>{14, 24}));
}

TEST_F(WindowModelTest, ComboBoxKeepsItsEditTextApartFromTheSelection) {
    HWND top = TopLevel();
    HWND combo = Child("COMBOBOX", top, 209, CBS_DROPDOWN | CBS_SORT | CBS_HASSTRINGS);
    Send(combo, CB_INSERTSTRING, At(-1), Text(" Mute"));
    Send(combo, CB_INSERTSTRING, At(-1), Text(" 0: Synth"));
    // Inserting at 0 puts the port in front, giving "  Port: 0, ", " Mute", " 0: Synth". Sorting
    // would have put " 0: Synth" before " Mute", since digits sort before letters.
    EXPECT_EQ(Send(combo, CB_INSERTSTRING, 0, Text("  Port: 0, ")), 0);
    char buffer[32];
    Send(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buffer));
    EXPECT_STREQ(buffer, " Mute") << "insert keeps the order despite CBS_SORT";
    // The text is exactly that of item 0, which makes this the strictest case: even a perfect
    // match must not select the item.
    SetWindowText(combo, "  Port: 0, ");
    EXPECT_EQ(Send(combo, CB_GETCURSEL), CB_ERR) << "the text does not select";
    EXPECT_EQ(TextOf(combo), "  Port: 0, ");
    testwin::Log().clear();
    Send(combo, CB_SETCURSEL, 2);
    EXPECT_EQ(TextOf(combo), " 0: Synth") << "selecting shows the item";
    SetWindowText(combo, "  Drums");
    EXPECT_EQ(Send(combo, CB_GETCURSEL), 2) << "the text leaves the selection";
    // Item 2 is the selected one, so deleting it clears the selection.
    Send(combo, CB_DELETESTRING, 2);
    EXPECT_EQ(Send(combo, CB_GETCURSEL), CB_ERR);
    EXPECT_TRUE(Commands().empty()) << "program changes send nothing";
    // Resetting empties the edit text along with the items.
    Send(combo, CB_RESETCONTENT);
    EXPECT_EQ(Send(combo, CB_GETCOUNT), 0);
    EXPECT_EQ(TextOf(combo), "");
}

TEST_F(WindowModelTest, ComboBoxUserInputSendsDropDownThenSelChange) {
    HWND top = TopLevel();
    HWND combo = Child("COMBOBOX", top, 207, CBS_DROPDOWN);
    for (const char* t : {"  No Channel", "  Chn:   1", "  Chn:   2"})
        Send(combo, CB_INSERTSTRING, At(-1), Text(t));
    testwin::Log().clear();
    // The three helper calls play the user opening the list, picking a row and closing it. The
    // order of the notifications is part of what is checked, as a program may fill the list on
    // CBN_DROPDOWN and read the choice on CBN_SELCHANGE.
    pu::UserDropDown(combo);
    EXPECT_TRUE(Send(combo, CB_GETDROPPEDSTATE));
    pu::UserSelectComboItem(combo, 2);
    pu::UserCloseUp(combo);
    auto c = Commands();
    ASSERT_EQ(c.size(), 3u);
    for (const Received& r : c)
        EXPECT_EQ(r.wParam, 207u);
    EXPECT_EQ(c[0].lParam, MAKELPARAM(Word(combo), CBN_DROPDOWN));
    EXPECT_EQ(c[1].lParam, MAKELPARAM(Word(combo), CBN_SELCHANGE));
    EXPECT_EQ(c[2].lParam, MAKELPARAM(Word(combo), CBN_CLOSEUP));
    EXPECT_EQ(Send(combo, CB_GETCURSEL), 2);
    // By the end the chosen item's text stands in the edit field without the program having set
    // it.
    EXPECT_EQ(TextOf(combo), "  Chn:   2");
}

TEST_F(WindowModelTest, ScrollbarInputSendsItsCodeButOnlyTheProgramMovesTheThumb) {
    HWND top = TopLevel();
    HWND bar = Child("SCROLLBAR", top, 0, SBS_HORZ, 10, 30, 100, 18);
    SetScrollRange(bar, SB_CTL, 10, 360, FALSE);
    SetScrollPos(bar, SB_CTL, 120, TRUE);
    testwin::Log().clear();
    // A code to send, the thumb place given with it, and the low word of lParam that should
    // arrive. The thumb place matters for the two thumb codes; the other cases expect 0.
    struct Case {
        UINT code;
        int thumb;
        WORD lowWord;
    } cases[] = {{SB_LINEDOWN, 0, 0},
                 {SB_PAGEUP, 0, 0},
                 {SB_THUMBTRACK, 200, 200},
                 {SB_THUMBPOSITION, 210, 210},
                 {SB_ENDSCROLL, 0, 0}};
    for (const Case& c : cases)
        pu::UserScroll(bar, c.code, c.thumb);
    auto scrolls = testwin::Messages(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(scrolls[i].wParam, cases[i].code);
        EXPECT_EQ(LOWORD(scrolls[i].lParam), cases[i].lowWord);
        // For scrollbars lParam is laid out the other way round from WM_COMMAND: the position is
        // in the low word and the handle in the high word.
        EXPECT_EQ(HIWORD(scrolls[i].lParam), Word(bar)) << "the scrollbar in the high word";
    }
    // The position set above survives even SB_THUMBPOSITION with 210. A program that wants the
    // thumb to follow has to call SetScrollPos in answer to the message.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 120);
}

TEST_F(WindowModelTest, KeysOnAScrollbarAreOneCompleteScroll) {
    HWND top = TopLevel();
    HWND bar = Child("SCROLLBAR", top, 0, SBS_HORZ | WS_TABSTOP, 10, 30, 100, 18);
    SetScrollRange(bar, SB_CTL, 10, 360, FALSE);
    SetScrollPos(bar, SB_CTL, 120, TRUE);
    // A key gives two messages, a scroll code and then SB_ENDSCROLL. Home and End are sent as
    // thumb positions with the ends of the range set above, 10 and 360, whereas the line and page
    // keys carry 0.
    struct Case {
        WPARAM key;
        UINT code;  // the first message; SB_ENDSCROLL follows
        WORD thumb; // its low word
    } cases[] = {{VK_LEFT, SB_LINEUP, 0},         {VK_UP, SB_LINEUP, 0},
                 {VK_RIGHT, SB_LINEDOWN, 0},      {VK_DOWN, SB_LINEDOWN, 0},
                 {VK_PRIOR, SB_PAGEUP, 0},        {VK_NEXT, SB_PAGEDOWN, 0},
                 {VK_HOME, SB_THUMBPOSITION, 10}, {VK_END, SB_THUMBPOSITION, 360}};
    for (const Case& c : cases) {
        // Cleared for each key, so that the two messages found belong to this key alone.
        testwin::Log().clear();
        EXPECT_TRUE(pu::UserScrollKey(bar, c.key));
        auto scrolls = testwin::Messages(WM_HSCROLL);
        ASSERT_EQ(scrolls.size(), 2u) << c.key;
        EXPECT_EQ(scrolls[0].wParam, c.code) << c.key;
        EXPECT_EQ(LOWORD(scrolls[0].lParam), c.thumb) << c.key;
        EXPECT_EQ(scrolls[1].wParam, SB_ENDSCROLL) << "a let-go ends every key";
    }
    testwin::Log().clear();
    // The return value says whether the scrollbar used the key. FALSE has to go with no message at
    // all, or the key would be handled twice.
    EXPECT_FALSE(pu::UserScrollKey(bar, VK_F1)) << "other keys go on to the window";
    EXPECT_TRUE(testwin::Messages(WM_HSCROLL).empty());
}

TEST_F(WindowModelTest, TabGoesThroughTheControlsThatTakeTheKeyboardInTheirOrder) {
    HWND top = TopLevel();
    // Controls that Tab must pass over are mixed in with those it must reach: a static text, a
    // scrollbar without WS_TABSTOP, a group box, a disabled button, a hidden combo box and a
    // read-only edit field.
    Child("STATIC", top, 1, 0);
    HWND tempo = Child("SCROLLBAR", top, 2, SBS_HORZ | WS_TABSTOP);
    Child("SCROLLBAR", top, 3, SBS_HORZ); // no tab stop
    // The list, the edit field and the last button are given no WS_TABSTOP here and still take
    // part; for a scrollbar the style makes the difference.
    HWND list = Child("LISTBOX", top, 4, LBS_NOTIFY);
    Child("BUTTON", top, 5, BS_GROUPBOX);
    EnableWindow(Child("BUTTON", top, 6, BS_PUSHBUTTON), FALSE);
    ShowWindow(Child("COMBOBOX", top, 7, CBS_DROPDOWN), SW_HIDE);
    Child("EDIT", top, 8, ES_READONLY);
    HWND edit = Child("EDIT", top, 9, 0);
    HWND load = Child("BUTTON", top, 10, BS_PUSHBUTTON);
    EXPECT_EQ(GetNextDlgTabItem(top, nullptr, FALSE), tempo) << "from none: the first";
    // Passing the parent itself counts as having no starting control, just as null does.
    EXPECT_EQ(GetNextDlgTabItem(top, top, TRUE), load) << "backwards from none: the last";
    const std::vector<HWND> order{tempo, list, edit, load};
    // The modulo closes the ring: from the last control, i = 3, the next is order[0]. Each pair is
    // checked both ways, so forward and backward have to be exact opposites.
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(GetNextDlgTabItem(top, order[i], FALSE), order[(i + 1) % order.size()]) << i;
        EXPECT_EQ(GetNextDlgTabItem(top, order[(i + 1) % order.size()], TRUE), order[i]) << i;
    }
}

TEST_F(WindowModelTest, ABorderedListOfWholeRowsShowsThemAllAndNeverScrollsPastTheLast) {
    HWND top = TopLevel();
    // Three 16-pixel rows; the one-pixel border lies around them.
    HWND list = Child("LISTBOX", top, 206, WS_BORDER | LBS_NOTIFY, 20, 188, 300, 48);
    Send(list, LB_SETITEMHEIGHT, 0, 16);
    for (const char* song : {"a.mid", "b.mid", "c.mid"})
        Send(list, LB_INSERTSTRING, At(-1), Text(song));
    pu::ListState state;
    ASSERT_TRUE(pu::GetListState(list, &state));
    // Taking the border off the 48 pixels would leave 46 and only two whole rows. A height that is
    // a whole number of rows counts in full instead, giving 48 / 16 = 3.
    EXPECT_EQ(state.visibleRows, 3);
    EXPECT_EQ(state.rowsHeight, 48);
    pu::UserClickListRow(list, 1);
    pu::UserClickListRow(list, 2);
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 0) << "the first row stays in view";
    Send(list, LB_INSERTSTRING, At(-1), Text("d.mid"));
    // With four items and three rows shown, selecting row 3 moves the top to 3 - 3 + 1 = 1.
    pu::UserClickListRow(list, 3);
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 1) << "a fourth row scrolls by one";
    // Three items fit again, so the largest top index is 3 - 3 = 0 and the deletion has to scroll
    // back.
    Send(list, LB_DELETESTRING, 3);
    EXPECT_EQ(Send(list, LB_GETTOPINDEX), 0) << "no empty row below the last";
    // A height that is no whole number of rows: the rows inside the border.
    SetWindowPos(list, nullptr, 0, 0, 300, 50, SWP_NOMOVE | SWP_NOZORDER);
    // 50 is not a multiple of 16, so here the border does come off: 50 - 2 = 48, again three rows.
    ASSERT_TRUE(pu::GetListState(list, &state));
    EXPECT_EQ(state.rowsHeight, 48);
    EXPECT_EQ(state.visibleRows, 3);
}

TEST_F(WindowModelTest, ButtonsSendClickedAndAutoCheckBoxesToggle) {
    HWND top = TopLevel();
    HWND start = Child("BUTTON", top, 21, BS_PUSHBUTTON);
    HWND box = Child("BUTTON", top, 5, BS_AUTOCHECKBOX);
    testwin::Log().clear();
    pu::UserClickButton(start);
    pu::UserClickButton(box);
    // The same button is clicked once enabled and once disabled, so the count of 2 below is this
    // button's first click and the check box's click.
    EnableWindow(start, FALSE);
    pu::UserClickButton(start);
    auto c = Commands();
    ASSERT_EQ(c.size(), 2u) << "a disabled button sends nothing";
    EXPECT_EQ(c[0].wParam, 21u);
    EXPECT_EQ(c[0].lParam, MAKELPARAM(Word(start), BN_CLICKED));
    // The check box changed its own state on the click; nothing in the test sets it.
    EXPECT_EQ(IsDlgButtonChecked(top, 5), BST_CHECKED);
}

// --- Painting ---

TEST_F(WindowModelTest, PaintComesAfterPostedMessagesAndBeforeTimers) {
    HWND top = TopLevel();
    ShowWindow(top, SW_SHOWNORMAL);
    testwin::DrainQueue(); // the first paint; DefWindowProc validates
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));

    // The two rectangles do not touch. The update rectangle is the smallest one around both,
    // running from 0, 0 to 70, 200, so it also covers ground that neither of them marked.
    RECT a{20, 130, 70, 200}, b{0, 0, 10, 10};
    InvalidateRect(top, &a, FALSE);
    InvalidateRect(top, &b, TRUE);
    RECT u{};
    ASSERT_TRUE(GetUpdateRect(top, &u, FALSE));
    EXPECT_EQ((std::vector<LONG>{u.left, u.top, u.right, u.bottom}),
              (std::vector<LONG>{0, 0, 70, 200}));
    SetTimer(top, 1, 1, nullptr);
    // Lets the 1 ms timer run out before the first GetMessage. With the timer already due and the
    // paint already pending, the order below comes from priority and not from which was ready
    // first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Posted last and still expected first.
    PostMessage(top, WM_USER, 0, 0);
    MSG msg;
    std::vector<UINT> order;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
        order.push_back(msg.message);
        // Dispatching matters for the order: DefWindowProc validates the window on WM_PAINT. An
        // undispatched paint would stay pending and come again ahead of the timer.
        DispatchMessage(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
    KillTimer(top, 1);

    // Hiding comes before invalidating, so the window does have an area marked for painting and is
    // passed over because it is hidden.
    ShowWindow(top, SW_HIDE);
    InvalidateRect(top, nullptr, TRUE);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        << "a hidden window is not painted";
}

// --- Dialogs ---

struct DialogRun {
    HWND owner = nullptr;
    // Starts as true, the value the test rejects, so a WM_INITDIALOG that never arrived would show
    // up as a failure.
    bool ownerEnabledInside = true;
    int postsSeenByOwner = 0;
    std::vector<int> commands;
    RECT listRect{};
    WPARAM endKey = VK_ESCAPE;
    bool viaClose = false;
    // Has to be joined before the struct goes away, since destroying a std::thread that is still
    // joinable ends the process.
    std::thread poster;
};
// Points at the DialogRun on the test's stack while its dialog is up. The dialog procedure follows
// it unchecked, so it must be set before the dialog is created.
DialogRun* run = nullptr;
// Counted in OwnerProc, which runs on the thread that dispatches the messages. The posting thread
// never touches it, so a plain int will do.
int ownerPosts = 0;

INT_PTR TestDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        run->ownerEnabledInside = IsWindowEnabled(run->owner) != FALSE;
        EXPECT_NE(GetDlgItem(dlg, -1), nullptr) << "the group box keeps its id -1";
        GetWindowRect(GetDlgItem(dlg, 102), &run->listRect);
        // GetWindowRect gives screen pixels. A RECT is laid out like two POINTs, left and top then
        // right and bottom, so two calls convert both corners to the dialog's client pixels.
        ScreenToClient(dlg, reinterpret_cast<POINT*>(&run->listRect));
        ScreenToClient(dlg, reinterpret_cast<POINT*>(&run->listRect.right));
        EXPECT_EQ(lParam, 77);
        // Another thread posts to the owner while the dialog runs, then
        // tells the dialog to finish.
        run->poster = std::thread([owner = run->owner, dlg] {
            for (int i = 0; i < 5; ++i)
                PostMessage(owner, WM_USER, 0, 0);
            // Posted after the five messages for the owner and from the same thread, so by the
            // time the dialog gets it the modal loop must have dispatched those five.
            PostMessage(dlg, WM_USER + 1, 0, 0);
        });
        return TRUE;
    case WM_USER + 1:
        // Taken before the dialog is told to end. A count made after DialogBoxParam returned could
        // not show that the posts arrived while the dialog was up.
        run->postsSeenByOwner = ownerPosts;
        // The dialog is ended as a user would end it. The key goes to the list box and not to a
        // button, so the modal loop has to turn Escape into IDCANCEL and Return into the default
        // button's IDOK; closing arrives as IDCANCEL too.
        if (run->viaClose)
            pu::UserClose(dlg);
        else
            pu::UserKey(GetDlgItem(dlg, 102), run->endKey);
        return TRUE;
    case WM_COMMAND:
        run->commands.push_back(static_cast<int>(wParam));
        // Ends with 1 or 0 and not with the button's id, so the result checked by the test can
        // only have come through EndDialog.
        if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dlg, wParam == IDOK ? 1 : 0);
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) ++ownerPosts;
    return DefWindowProc(h, m, w, l);
}

TEST_F(WindowModelTest, ModalDialogFromATemplateKeepsDispatchingAndEndsByItsKeys) {
    static const bool registered = [] {
        WNDCLASS wc{0, OwnerProc, "TestDialogOwner"};
        pu::DialogTemplate t;
        t.name = "PortsDlg";
        t.caption = "MIDI Port Selection";
        t.x = 10;
        t.y = 10;
        t.width = 160;
        t.height = 100;
        t.items = {
            {"BUTTON", "MIDI Output Ports", -1, WS_VISIBLE | BS_GROUPBOX, 5, 5, 150, 70},
            {"LISTBOX", "", 102, WS_VISIBLE | WS_BORDER | LBS_MULTIPLESEL | WS_TABSTOP, 10, 16, 140,
             56},
            {"BUTTON", "Set", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 80, 40, 14},
            {"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 100, 80, 40,
             14},
        };
        return RegisterClass(&wc) && pu::RegisterDialogTemplate(t);
    }();
    ASSERT_TRUE(registered);
    HWND owner = CreateWindow("TestDialogOwner", "", WS_OVERLAPPEDWINDOW, 20, 20, 620, 300, nullptr,
                              0, nullptr);
    windows_.push_back(owner);

    // How to end the dialog, and the result and single command that should follow. The key is 0
    // where viaClose is set, as it is not used then.
    struct Case {
        WPARAM key;
        bool viaClose;
        INT_PTR result;
        int command;
    } cases[] = {
        {VK_ESCAPE, false, 0, IDCANCEL}, {VK_RETURN, false, 1, IDOK}, {0, true, 0, IDCANCEL}};
    for (const Case& c : cases) {
        DialogRun r;
        r.owner = owner;
        r.endKey = c.key;
        r.viaClose = c.viaClose;
        run = &r;
        // Reset for each round; otherwise the second round would start from the first one's five
        // posts.
        ownerPosts = 0;
        // The template was registered as "PortsDlg", so this call also relies on names being
        // matched without regard to case. The 77 is what WM_INITDIALOG expects to find in lParam.
        INT_PTR result = DialogBoxParam(nullptr, "portsdlg", owner, TestDialogProc, 77);
        // Joined before r goes out of scope at the end of the round.
        r.poster.join();
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(r.ownerEnabledInside) << "the owner is disabled while the dialog runs";
        EXPECT_TRUE(IsWindowEnabled(owner)) << "and enabled again after it";
        EXPECT_EQ(r.postsSeenByOwner, 5) << "the modal loop dispatched the owner's posts";
        EXPECT_EQ(r.commands, std::vector<int>{c.command});
        // Dialog units of the 8 x 16 system font: x / 4 * 8, y / 8 * 16.
        EXPECT_EQ(r.listRect.left, 20);
        // The template places the list at 10, 16 with a size of 140 by 56. That makes 10 / 4 * 8 =
        // 20 and 16 / 8 * 16 = 32 for the corner, 140 / 4 * 8 = 280 across and 56 / 8 * 16 = 112
        // down.
        EXPECT_EQ(r.listRect.top, 32);
        EXPECT_EQ(r.listRect.right - r.listRect.left, 280);
        EXPECT_EQ(r.listRect.bottom - r.listRect.top, 112);
    }
    // The DialogRun it pointed at is gone after the loop.
    run = nullptr;
    // A template that cannot be found gives -1, distinct from the 0 and 1 above, and must leave
    // the owner enabled, as no dialog runs that could enable it again.
    EXPECT_EQ(DialogBox(nullptr, "NoSuchDialog", owner, TestDialogProc), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// Returning FALSE from WM_INITDIALOG says that the procedure has placed the focus itself, so the
// dialog's default choice does not hide what SetFocus on the dialog does.
INT_PTR FocusToItselfProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    SetFocus(dlg); // as the program's dialogs do
    return FALSE;
}

TEST_F(WindowModelTest, ADialogGivenTheFocusHandsItToItsFirstControl) {
    static const bool registered = [] {
        pu::DialogTemplate t;
        t.name = "FocusDlg";
        t.width = 120;
        t.height = 60;
        // The static text and the read-only edit field come first but take no keyboard input, so
        // the scrollbar, 115, is the first control that can receive the focus.
        t.items = {
            {"STATIC", "Delay:", -1, WS_VISIBLE, 5, 5, 50, 8},
            {"EDIT", "", 116, WS_VISIBLE | ES_READONLY, 60, 5, 30, 10},
            {"SCROLLBAR", "", 115, WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 5, 20, 80, 10},
            {"BUTTON", "Set", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 40, 40, 14},
        };
        return pu::RegisterDialogTemplate(t);
    }();
    ASSERT_TRUE(registered);
    // Static so that the observer, a lambda without captures, can write to it. Later focus events
    // overwrite earlier ones, which leaves the last window announced.
    static HWND lastShown = nullptr;
    const int id = pu::AddObserver(
        [](const pu::ChangeEvent& e, void*) {
            if (e.change == pu::Change::Focus) lastShown = e.hwnd;
        },
        nullptr);
    HWND dialog = CreateDialog(nullptr, "FocusDlg", TopLevel(), FocusToItselfProc);
    ASSERT_NE(dialog, nullptr);
    HWND bar = GetDlgItem(dialog, 115);
    EXPECT_EQ(GetFocus(), bar);
    EXPECT_EQ(lastShown, bar) << "the presenter is told of the control last";
    // Taken off before the dialog is destroyed, so focus changes during the teardown no longer
    // reach it.
    pu::RemoveObserver(id);
    DestroyWindow(dialog);
}

TEST_F(WindowModelTest, QuitInAModalLoopEndsTheDialogAndStaysPending) {
    static const bool registered = [] {
        pu::DialogTemplate t;
        t.name = "QuitDlg";
        t.width = t.height = 50;
        return pu::RegisterDialogTemplate(t);
    }();
    ASSERT_TRUE(registered);
    HWND owner = TopLevel();
    INT_PTR result =
        DialogBox(nullptr, "QuitDlg", owner, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
            // Quitting during WM_INITDIALOG means that WM_QUIT is waiting when the modal loop
            // starts, and the dialog procedure never calls EndDialog. The loop has to end by
            // itself and return 0.
            if (m == WM_INITDIALOG) PostQuitMessage(3);
            return FALSE;
        });
    EXPECT_EQ(result, 0);
    MSG msg;
    // The modal loop must not swallow the quit: the program's main loop still has to find it, with
    // its exit code 3, or it would go on running.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

// The end of the session gets through a full queue: the modal dialog ends as
// by Cancel, a later message box answers unshown, and the main loop's next
// GetMessage asks the top-level window to end before anything posted.
TEST_F(WindowModelTest, EndOfSessionEndsModalLoopsAndGetsThroughAFullQueue) {
    static const bool registered = [] {
        pu::DialogTemplate t;
        t.name = "EndDlg";
        t.width = t.height = 50;
        return pu::RegisterDialogTemplate(t);
    }();
    ASSERT_TRUE(registered);
    HWND top = TopLevel();
    int posted = 0;
    // Fills the queue until PostMessage refuses, so this relies on the queue having a limit. The
    // running number in wParam lets the end of the test tell which message comes out first.
    while (PostMessage(top, WM_USER, static_cast<WPARAM>(posted), 0))
        ++posted;
    ASSERT_GT(posted, 0);
    static int cancels = 0;
    // The counter is static so that the lambda can reach it without a capture, and is set back
    // here in case the test runs more than once in a process.
    cancels = 0;
    const INT_PTR result =
        DialogBox(nullptr, "EndDlg", top, [](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
            // The request comes from another thread and is joined at once, so it is in place
            // before the modal loop first looks for messages. RequestEndSession therefore must not
            // wait for this thread, or the two would block each other.
            if (m == WM_INITDIALOG) std::thread(pu::RequestEndSession).join();
            if (m == WM_COMMAND && w == IDCANCEL) ++cancels;
            return FALSE; // Cancel does not end it: the loop does
        });
    EXPECT_EQ(result, IDCANCEL);
    // The dialog gets one Cancel and ignores it. The loop then ends on its own with IDCANCEL and
    // does not ask again.
    EXPECT_EQ(cancels, 1);
    RecordingPresenter boxes;
    // A Yes/No box has no Cancel, so the answer given in its place is IDNO. The presenter having
    // no box on record shows that the user was never asked.
    EXPECT_EQ(MessageBox(top, "Save?", "Q", MB_YESNO), IDNO);
    EXPECT_TRUE(boxes.boxes().empty());

    testwin::Log().clear();
    MSG msg;
    // One call does it all: the window is asked and closed inside GetMessage, which then returns
    // the oldest posted message.
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    // Withdrawn before the ASSERT that follows, which leaves the test at once on failure and would
    // let the request linger for later tests.
    pu::ForgetEndSession();
    const std::vector<Received>& log = testwin::Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].message, WM_QUERYENDSESSION);
    EXPECT_EQ(log[1].message, WM_CLOSE);
    EXPECT_FALSE(IsWindow(top)) << "closed by its default handling";
    EXPECT_EQ(msg.message, WM_USER) << "then the posted messages, in order";
    // Number 0 was the first one posted. Messages posted to the window still come out after it has
    // been destroyed.
    EXPECT_EQ(msg.wParam, 0u);
}

// --- Menus, capture, dropped files, metrics ---

TEST_F(WindowModelTest, ClassMenuComesFromItsTemplateWithItsMarks) {
    static const bool registered = [] {
        pu::MenuTemplate m;
        m.name = "TESTMENU";
        // An entry is a text, an id, flags and its sub-items. The two popups have id 0 and are
        // reached by position, while their commands are found by id.
        m.items = {{"&File",
                    0,
                    0,
                    {{"Load &Song(s)\t *. Mid ", 12}, {"", 0, MF_SEPARATOR}, {"&Exit", 11}}},
                   {"&Options", 0, 0, {{"Loop &Song", 31, MF_CHECKED}, {"Sa&ve", 16, MF_GRAYED}}}};
        WNDCLASS wc{0, testwin::RecordingProc, "TestMenuClass"};
        wc.lpszMenuName = "testmenu";
        // The template is registered ahead of the class that names it, and a failure of either
        // makes the test stop at the ASSERT.
        return pu::RegisterMenuTemplate(m) && RegisterClass(&wc);
    }();
    ASSERT_TRUE(registered);
    // No menu is passed, so the window takes the one its class names.
    HWND top =
        CreateWindow("TestMenuClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 620, 300, nullptr, 0, nullptr);
    windows_.push_back(top);
    HMENU menu = GetMenu(top);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    char text[64];
    // MF_BYCOMMAND looks through the submenus as well, since 12 sits inside "&File". The text
    // comes back as written, with its ampersand, tab and trailing space.
    GetMenuString(menu, 12, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Load &Song(s)\t *. Mid ");
    EXPECT_EQ(GetMenuState(menu, 31, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 16, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // The separator has id 0 like the popups, so it is addressed by its position, 1, in the first
    // submenu.
    EXPECT_EQ(GetMenuState(GetSubMenu(menu, 0), 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    HMENU copy = LoadMenu(nullptr, "TestMenu");
    EXPECT_NE(copy, menu) << "each load is a new menu";
    // Changing the mark in the copy must leave the window's own menu alone; sharing items between
    // loads would uncheck 31 in both.
    CheckMenuItem(copy, 31, MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(menu, 31, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // This copy was never attached to a window, so the test that loaded it has to destroy it.
    DestroyMenu(copy);

    testwin::Log().clear();
    pu::UserMenuCommand(top, 12);
    GetSystemMenu(top, FALSE);
    pu::UserSystemCommand(top, 150, 0, 0);
    auto c = Commands();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wParam, 12u);
    // Zero in lParam tells a menu command from a control's notification, which carries the
    // control's handle there.
    EXPECT_EQ(c[0].lParam, 0);
    auto s = testwin::Messages(WM_SYSCOMMAND);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].wParam, 150u);
    // lParam is non-zero even though the last two arguments of UserSystemCommand were 0, so a
    // program can test it to tell the mouse from the keyboard.
    EXPECT_NE(s[0].lParam, 0) << "a system menu item chosen with the mouse";
}

TEST_F(WindowModelTest, CaptureTakesTheMouseInItsOwnPixels) {
    HWND top = TopLevel();
    HWND list = Child("LISTBOX", top, 205, 0, 70, 130, 100, 100);
    // SetCapture returns the window that held the capture before, here none.
    EXPECT_EQ(SetCapture(top), nullptr);
    EXPECT_EQ(GetCapture(), top);
    testwin::Log().clear();
    // The mouse moves over the list, but top holds the capture and gets the message in its own
    // client pixels: 70 + 5 = 75 and 130 + 5 = 135.
    pu::UserMouse(list, WM_MOUSEMOVE, 0, 5, 5);
    auto moves = testwin::Messages(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, top);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 75);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 135);
    pu::UserMouse(list, WM_MOUSEMOVE, 0, -80, -200);
    // The point lies above the window: 130 - 200 = -70. Coordinates are signed 16-bit halves, so
    // reading this one with HIWORD would give 65466. The index is 1 because the log still holds
    // the first move.
    EXPECT_EQ(GET_Y_LPARAM(testwin::Messages(WM_MOUSEMOVE)[1].lParam), -70) << "signed";
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    HCURSOR ns = LoadCursor(nullptr, IDC_SIZENS);
    ASSERT_NE(ns, nullptr);
    SetCursor(ns);
    // SetCursor returns the cursor it replaces, which shows that the call before it took effect.
    EXPECT_EQ(SetCursor(LoadCursor(nullptr, IDC_ARROW)), ns);
}

TEST_F(WindowModelTest, DroppedFilesReachOnlyAWindowThatAcceptsThem) {
    HWND top = TopLevel();
    // Before DragAcceptFiles the drop is refused, and the return value says so.
    EXPECT_FALSE(pu::UserDropFiles(top, {"/tmp/a.mid"}, 1, 1));
    DragAcceptFiles(top, TRUE);
    ASSERT_TRUE(pu::UserDropFiles(top, {"/tmp/a.mid", "/tmp/b c.mid"}, 1, 1));
    MSG msg;
    // The drop arrives as a posted message whose wParam is the drop handle. From here on the
    // handle belongs to the receiver, who has to finish it.
    ASSERT_TRUE(PeekMessage(&msg, top, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
    HDROP drop = reinterpret_cast<HDROP>(msg.wParam);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    char path[8];
    // The buffer of 8 holds 7 characters and the terminator, so "/tmp/b c.mid" is cut after the
    // space. The return value counts the characters copied, without the terminator.
    EXPECT_EQ(DragQueryFile(drop, 1, path, sizeof path), 7u) << "cut to the buffer";
    EXPECT_STREQ(path, "/tmp/b ");
    // With no buffer the call returns the full length, 12, again without the terminator, so a
    // caller needs room for one more.
    EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), 12u);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 0u) << "a finished drop is gone";
}

TEST_F(WindowModelTest, MetricsHaveDefaultsAndThePresenterSetsThem) {
    // Screen size and dialog units hold for the whole process, so the old values are kept and put
    // back at the end; other tests compute with the default units.
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    pu::SetScreenSize(1920, 1050);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1050);
    pu::SetScreenSize(w, h);
    LONG units = GetDialogBaseUnits();
    pu::SetDialogBaseUnits(7, 15);
    // The width is in the low word and the height in the high word, the same halves that are used
    // to restore them below.
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(7, 15));
    pu::SetDialogBaseUnits(LOWORD(units), HIWORD(units));
}

} // namespace
