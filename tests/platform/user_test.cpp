// The window model: windows and controls, the message queue, window timers
// on the real clock, scrollbars and menus.
#include "platform/test_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

using testwin::Received;
using testwin::TextOf;

namespace {

// GetMenuString returns the number of characters copied, so a missing item and an item with empty
// text both come back as an empty string. Texts longer than 63 characters would be cut to fit the
// buffer.
std::string MenuText(HMENU menu, UINT item, UINT flags = MF_BYCOMMAND) {
    char buffer[64];
    return GetMenuString(menu, item, buffer, sizeof buffer, flags) > 0 ? buffer : "";
}

class UserTest : public testwin::WindowTest {
  protected:
    void SetUp() override {
        // The timer tests below sleep and wait in real time, so a virtual clock left on by another
        // test would make them meaningless. A fatal failure in SetUp keeps the test body from
        // running.
        ASSERT_FALSE(platform::VirtualClockActive());
        WindowTest::SetUp();
    }
    // Style, place and size are fixed because the tests here look only at class, id, text and
    // scroll state, not at geometry.
    HWND Control(const char* cls, HWND parent, int id, const char* text = "") {
        return Child(cls, parent, id, 0, 0, 0, 10, 10, text);
    }
};

// Windows and controls.

int createParamSeen = 0;
// Logs every message before acting on it, so the test can see what is still sent after the
// refusal. In WM_CREATE, lParam is read directly as the pointer given as the last argument of
// CreateWindow, so a window of this class must be created with a pointer to an int.
LRESULT RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    testwin::Log().push_back(Received{hwnd, msg, wParam, lParam, 0});
    if (msg == WM_CREATE) {
        createParamSeen = *reinterpret_cast<int*>(lParam);
        return -1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(UserTest, CreateSendsWmCreateWithTheParameterAndMinusOneRefuses) {
    WNDCLASS wc{0, RefusingProc, "TestRefuser"};
    // RegisterClass refuses a name that is already taken. The static keeps the result of the first
    // call, so the assertion still holds when the test runs again in the same process.
    static const BOOL registered = RegisterClass(&wc);
    ASSERT_TRUE(registered);
    EXPECT_FALSE(RegisterClass(&wc)) << "registered twice";
    WNDCLASS sameName{0, DefWindowProc, "TESTREFUSER"};
    EXPECT_FALSE(RegisterClass(&sameName)) << "names ignore case";
    int param = 42;
    HWND w = CreateWindow("testrefuser", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, &param);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(createParamSeen, 42);
    // The two entries are the WM_CREATE that was answered with -1 and the WM_DESTROY that cleans
    // up after it. CreateWindow returned null, so the log is the only place where the refused
    // window's handle can be found.
    ASSERT_EQ(testwin::Log().size(), 2u);
    EXPECT_EQ(testwin::Log()[1].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(testwin::Log()[0].hwnd));
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr), nullptr);
    EXPECT_EQ(CreateWindow("STATIC", "", WS_CHILD, 0, 0, 0, 0, Destroyed(), 1, nullptr), nullptr)
        << "a destroyed parent";
}

// Each window is destroyed before the next is created, which gives a freed handle every chance to
// come back. The set reaches 300 entries only if no value repeats, so a stale handle does not soon
// name a different window.
TEST_F(UserTest, HandlesAreSmallNonzeroAndNotReusedSoon) {
    std::set<std::uintptr_t> seen;
    for (int i = 0; i < 300; ++i) {
        HWND w = testwin::CreateRecorder();
        auto v = reinterpret_cast<std::uintptr_t>(w);
        ASSERT_NE(v, 0u);
        ASSERT_LT(v, 65536u);
        seen.insert(v);
        DestroyWindow(w);
    }
    EXPECT_EQ(seen.size(), 300u);
}

TEST_F(UserTest, ControlsKeepTextsAndIdsUnderTheirParent) {
    HWND main = Window("Main");
    HWND button = Control("BUTTON", main, 21, "Start");
    HWND label = Control("static", main, 30, "Tempo: 120");
    HWND edit = Control("EDIT", main, 31);
    HWND list = Control("LISTBOX", main, 40);
    HWND combo = Control("COMBOBOX", main, 41);
    for (HWND c : {button, label, edit, list, combo})
        ASSERT_NE(c, nullptr);
    EXPECT_EQ(GetDlgItem(main, 21), button);
    EXPECT_EQ(GetDlgItem(main, 99), nullptr);
    EXPECT_EQ(GetDlgCtrlID(label), 30);
    // The main window was created without a control id, which reads as 0.
    EXPECT_EQ(GetDlgCtrlID(main), 0);
    EXPECT_EQ(GetParent(button), main);
    EXPECT_EQ(GetParent(main), nullptr) << "message-only";
    EXPECT_TRUE(SetWindowText(button, "Stop"));
    EXPECT_EQ(TextOf(button), "Stop");
    // A null text is taken as an empty one and the call still succeeds.
    EXPECT_TRUE(SetWindowText(edit, nullptr));
    EXPECT_EQ(GetWindowTextLength(edit), 0);
    EXPECT_EQ(TextOf(label), "Tempo: 120");
    // Room for four characters and the terminator: "Tempo: 120" is cut to "Temp", and the returned
    // 4 does not count the terminator.
    char small[5];
    EXPECT_EQ(GetWindowText(label, small, sizeof small), 4);
    EXPECT_STREQ(small, "Temp");
    char cls[16];
    GetClassName(combo, cls, sizeof cls);
    EXPECT_STREQ(cls, "COMBOBOX");
}

TEST_F(UserTest, SetWindowTextGoesThroughTheProcedure) {
    HWND w = Window("old");
    // Drops what creating the window logged, so that the single entry checked below can only come
    // from SetWindowText.
    testwin::Log().clear();
    SetWindowText(w, "new");
    ASSERT_EQ(testwin::Log().size(), 1u);
    EXPECT_EQ(testwin::Log()[0].message, WM_SETTEXT);
    EXPECT_EQ(TextOf(w), "new");
}

TEST_F(UserTest, FindWindowMatchesClassAndTextIgnoringCase) {
    HWND a = Window("Songs");
    HWND b = Window("Other");
    HWND child = Control("STATIC", a, 1, "Child");
    // A null class or text matches anything. Both windows have this class, so the older one, a, is
    // the answer.
    EXPECT_EQ(FindWindow("testrecorder", nullptr), a) << "first created";
    EXPECT_EQ(FindWindow(nullptr, "SONGS"), a);
    EXPECT_EQ(FindWindow("TestRecorder", "other"), b);
    EXPECT_EQ(FindWindow("STATIC", "Child"), nullptr) << "children are not searched";
    EXPECT_EQ(FindWindow("TestRecorder", "None"), nullptr);
    (void)child;
}

TEST_F(UserTest, DestroyingAParentDestroysItsChildrenAfterIt) {
    // Parent and child both use the recording procedure, so the log shows the order in which they
    // were destroyed. The button can only be checked through IsWindow.
    HWND parent = testwin::CreateRecorder("parent");
    HWND child = testwin::CreateRecorder("child", parent);
    HWND grandchild = Control("BUTTON", child, 5);
    testwin::Log().clear();
    EXPECT_TRUE(DestroyWindow(parent));
    auto destroyed = testwin::Messages(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 2u) << "the button has no recording procedure";
    EXPECT_EQ(destroyed[0].hwnd, parent);
    EXPECT_EQ(destroyed[1].hwnd, child);
    for (HWND w : {parent, child, grandchild})
        EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(UserTest, CloseAndSystemCloseDestroyByDefault) {
    HWND a = testwin::CreateRecorder();
    HWND b = testwin::CreateRecorder();
    // SendMessage runs the procedure before it returns, so the windows are already gone at the
    // checks below and no message loop is needed.
    SendMessage(a, WM_CLOSE, 0, 0);
    SendMessage(b, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
}

// The invalidation count adds up over calls, while the rectangle, whole and erase fields describe
// the latest call. A null rectangle means the whole window.
TEST_F(UserTest, InvalidationEnablingAndRedrawAreRecorded) {
    HWND w = Window();
    platform::InvalidationRecord r{};
    ASSERT_TRUE(platform::GetInvalidation(w, &r));
    EXPECT_EQ(r.count, 0);
    RECT rect{1, 2, 3, 4};
    EXPECT_TRUE(InvalidateRect(w, &rect, FALSE));
    platform::GetInvalidation(w, &r);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(r.whole);
    EXPECT_EQ(r.rect.bottom, 4);
    EXPECT_FALSE(r.erase);
    InvalidateRect(w, nullptr, TRUE);
    platform::GetInvalidation(w, &r);
    EXPECT_EQ(r.count, 2);
    EXPECT_TRUE(r.whole);
    EXPECT_TRUE(r.erase);

    EXPECT_TRUE(IsWindowEnabled(w));
    // The result tells whether the window was disabled before the call, not whether the call
    // worked: it is false here because the window was enabled, and true for the second call.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, TRUE)) << "was disabled";

    SendMessage(w, WM_SETREDRAW, FALSE, 0);
    EXPECT_FALSE(platform::RedrawEnabled(w));
    SendMessage(w, WM_SETREDRAW, TRUE, 0);
    EXPECT_TRUE(platform::RedrawEnabled(w));
}

TEST_F(UserTest, NullAndDestroyedWindowsDoNothing) {
    // Three kinds of handle that name no window: null, one whose window has been destroyed, and
    // HWND_MESSAGE, which is only a marker given as parent at creation. Every call must fail
    // quietly for each of them.
    for (HWND w : {static_cast<HWND>(nullptr), Destroyed(), HWND_MESSAGE}) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(w));
        char buffer[8] = "x";
        int lo = 5, hi = 6;
        MSG msg;
        EXPECT_FALSE(IsWindow(w));
        EXPECT_FALSE(DestroyWindow(w));
        EXPECT_FALSE(SetWindowText(w, "a"));
        EXPECT_EQ(GetWindowText(w, buffer, sizeof buffer), 0);
        EXPECT_EQ(GetWindowTextLength(w), 0);
        EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
        EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
        EXPECT_EQ(SetTimer(w, 1, 10, nullptr), 0u);
        EXPECT_FALSE(KillTimer(w, 1));
        EXPECT_FALSE(InvalidateRect(w, nullptr, TRUE));
        EXPECT_FALSE(EnableWindow(w, TRUE));
        EXPECT_EQ(SetScrollPos(w, SB_CTL, 3, TRUE), 0);
        EXPECT_FALSE(SetScrollRange(w, SB_CTL, 1, 9, TRUE));
        EXPECT_FALSE(GetScrollRange(w, SB_CTL, &lo, &hi));
        EXPECT_EQ(GetSystemMenu(w, FALSE), nullptr);
        EXPECT_FALSE(SetMenu(w, CreateMenu()));
        EXPECT_EQ(GetParent(w), nullptr);
        EXPECT_EQ(GetDlgItem(w, 1), nullptr);
        // A null filter admits messages for any window, so with null this also shows that the
        // refused PostMessage and SetTimer calls above left nothing in the queue.
        EXPECT_FALSE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
        // With a null filter GetMessage would wait for any message, and none is coming. A non-null
        // handle that names no window can never match, so the call has to return FALSE instead of
        // waiting.
        if (w) {
            EXPECT_FALSE(GetMessage(&msg, w, 0, 0)) << "no hang on a filter that cannot match";
        }
        // Built by hand to stand for a message that was taken from the queue before its window
        // went away.
        MSG stale{w, WM_USER, 0, 0, 0};
        EXPECT_EQ(DispatchMessage(&stale), 0);
    }
}

// The message queue.

TEST_F(UserTest, QueueHoldsSixtyFourPostedMessages) {
    HWND w = Window();
    // Messages 0 to 63 fill the queue and 64 is refused. Taking message 0 frees one place, which
    // 65 takes, so 66 is refused again.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(PostMessage(w, WM_USER, i, 0));
    EXPECT_FALSE(PostMessage(w, WM_USER, 64, 0)) << "full";
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(PostMessage(w, WM_USER, 65, 0)) << "room again";
    EXPECT_FALSE(PostMessage(w, WM_USER, 66, 0));
}

TEST_F(UserTest, SetMessageQueueResizesKeepingMessages) {
    HWND w = Window();
    ASSERT_TRUE(SetMessageQueue(100));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(PostMessage(w, WM_USER, i, 0));
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    // A size smaller than the number of waiting messages is refused. The same call succeeds below
    // once the queue has been drained.
    EXPECT_FALSE(SetMessageQueue(64)) << "100 waiting do not fit";
    EXPECT_FALSE(SetMessageQueue(0));
    EXPECT_FALSE(SetMessageQueue(1000000));
    testwin::DrainQueue();
    // Also puts back the capacity of 64 that other tests count on.
    EXPECT_TRUE(SetMessageQueue(64));
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(PostMessage(w, WM_USER, i, 0));
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

// Each thread posts under its own message number, WM_USER + t, and counts up in wParam. The
// receiver keeps one expected value per thread, so messages of different threads may mix freely
// but those of one thread must stay in order.
TEST_F(UserTest, PostsFromOtherThreadsArriveInTheirOrder) {
    HWND w = Window();
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([w, t] {
            for (int i = 0; i < kEach; ++i)
                while (!PostMessage(w, WM_USER + t, static_cast<WPARAM>(i), 0))
                    std::this_thread::yield();
        });
    std::vector<int> next(kThreads, 0);
    MSG msg;
    for (int n = 0; n < kThreads * kEach; ++n) {
        ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
        ASSERT_EQ(msg.hwnd, w);
        int t = static_cast<int>(msg.message - WM_USER);
        ASSERT_EQ(static_cast<int>(msg.wParam), next[static_cast<std::size_t>(t)]++);
    }
    // Joined only after all messages were received: joining earlier would never end, because the
    // posters wait for places that only the loop above frees.
    for (auto& p : posters)
        p.join();
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(UserTest, ManyPostersFillTheQueueExactlyToItsCapacity) {
    HWND w = Window();
    constexpr int kThreads = 8, kEach = 40;
    std::atomic<int> accepted{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            // The values t * kEach + i are all different, from 0 to 319, so 64 distinct values in
            // the set below account for all 64 accepted posts.
            for (int i = 0; i < kEach; ++i)
                if (PostMessage(w, WM_USER, static_cast<WPARAM>(t * kEach + i), 0)) ++accepted;
        });
    // Nothing is taken from the queue until all posters have ended, so the number accepted equals
    // the capacity whatever the interleaving.
    for (auto& p : posters)
        p.join();
    EXPECT_EQ(accepted.load(), 64) << "320 tries, 64 places";
    std::set<WPARAM> seen;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        seen.insert(msg.wParam);
    EXPECT_EQ(seen.size(), 64u) << "every accepted message arrives once";
}

TEST_F(UserTest, PostFromAnotherThreadWakesAWaitingGetMessage) {
    HWND w = Window();
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        // Gives the main thread time to enter GetMessage and really wait. The checks do not depend
        // on it: if the main thread is slower, it just finds the message already there.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Set before the post, so that it must be true by the time GetMessage returns with that
        // message.
        posted = true;
        PostMessage(w, WM_USER + 7, 1, 2);
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0))
        << "no timer exists: only the post can end the wait";
    poster.join();
    EXPECT_TRUE(posted.load());
    EXPECT_EQ(msg.message, WM_USER + 7);
    EXPECT_EQ(msg.lParam, 2);
}

TEST_F(UserTest, PostingToTheWindowOfAnEndedThreadFails) {
    HWND other = nullptr;
    std::thread owner([&] { other = testwin::CreateRecorder(); });
    // The join both ends the owning thread and makes its write to other visible here.
    owner.join();
    EXPECT_FALSE(PostMessage(other, WM_USER, 0, 0));
    // The ended thread's queue is reused by a new thread and starts empty.
    std::thread next([] {
        HWND w = testwin::CreateRecorder();
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
        // Exactly 64 posts fit, so neither messages nor a changed capacity are left over from the
        // earlier thread.
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE(PostMessage(w, WM_USER, 0, 0));
        EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    });
    next.join();
}

TEST_F(UserTest, FiltersSelectByWindowAndRange) {
    HWND a = Window();
    HWND b = Window();
    PostMessage(a, WM_USER, 1, 0);
    PostMessage(b, WM_COMMAND, 2, 0);
    PostMessage(a, WM_COMMAND, 3, 0);
    PostMessage(b, WM_USER + 5, 4, 0);
    struct Case {
        HWND hwnd;
        UINT min, max, flags;
        bool found;
        WPARAM wParam;
    };
    // The cases run in order on one queue, so each PM_REMOVE changes what later cases see. The
    // queue starts as 1, 2, 3, 4 by wParam; the WM_COMMAND cases take 2 and 3, the range case on b
    // takes 4, and the open filter takes 1 and then finds nothing. A min and max of 0 mean no
    // range limit.
    const Case cases[] = {
        {nullptr, 0, 0, PM_NOREMOVE, true, 1}, // everything: the first
        {b, 0, 0, PM_NOREMOVE, true, 2},       // window b
        {nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE, true, 2},
        {nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE, true, 3},
        {nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE, false, 0}, // both removed
        {a, WM_USER + 1, WM_USER + 9, PM_NOREMOVE, false, 0},
        {b, WM_USER + 1, WM_USER + 9, PM_REMOVE, true, 4},
        {nullptr, 0, 0, PM_REMOVE, true, 1},
        {nullptr, 0, 0, PM_REMOVE, false, 0},
    };
    for (const Case& c : cases) {
        MSG msg{};
        ASSERT_EQ(PeekMessage(&msg, c.hwnd, c.min, c.max, c.flags) != FALSE, c.found);
        if (c.found) {
            EXPECT_EQ(msg.wParam, c.wParam);
        }
    }
}

TEST_F(UserTest, QuitComesAfterEarlierMessagesAndOnlyToFiltersThatAdmitIt) {
    HWND w = Window();
    PostMessage(w, WM_USER, 1, 0);
    // The quit keeps its place between messages 1 and 2. Later messages can overtake it only
    // through a filter that does not admit it.
    PostQuitMessage(3);
    PostMessage(w, WM_USER, 2, 0);
    PostMessage(w, WM_USER, 3, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 1u) << "posted before the quit";
    ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u) << "a window filter does not take the quit";
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 3u) << "nor does a range without WM_QUIT";
    // Message 3 is still waiting, but an open filter meets the quit first. PM_NOREMOVE leaves it
    // for the GetMessage below, which returns FALSE for it.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 3u) << "the exit code";
    // The exit code and this last message both carry 3 in wParam, so it is the TRUE result that
    // shows this is the posted message and not the quit again.
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0)) << "the quit is taken once";
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(UserTest, MessagesToADestroyedWindowAreDropped) {
    HWND w = testwin::CreateRecorder();
    PostMessage(w, WM_USER, 0, 0);
    DestroyWindow(w);
    testwin::Log().clear();
    MSG msg;
    // The post outlives its window and can still be taken from the queue. It is dropped at
    // dispatch, which returns 0 without calling the procedure.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_TRUE(testwin::Log().empty());
}

// A modal loop inside a window procedure keeps dispatching posted messages.
HWND modalTarget = nullptr;
// On WM_USER it posts two messages to modalTarget and runs its own loop until the second has been
// dispatched. modalTarget must therefore be set before WM_USER arrives, or the loop has nothing to
// end it.
LRESULT ModalProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        PostMessage(modalTarget, WM_USER + 1, 0, 0);
        PostMessage(modalTarget, WM_USER + 2, 0, 0);
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            DispatchMessage(&m);
            // Tested after the dispatch, so that the target window still receives and logs the
            // message that ends the loop.
            if (m.message == WM_USER + 2) break;
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(UserTest, NestedLoopsShareTheQueue) {
    WNDCLASS wc{0, ModalProc, "TestModal"};
    RegisterClass(&wc);
    HWND modal = CreateWindow("TestModal", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    modalTarget = Window();
    testwin::Log().clear();
    // The outer loop takes only this message. While ModalProc handles it, WM_USER + 3 is already
    // waiting and + 1 and + 2 are queued behind it, so the inner loop delivers 3, 1, 2.
    PostMessage(modal, WM_USER, 0, 0);
    PostMessage(modalTarget, WM_USER + 3, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    DispatchMessage(&msg);
    std::vector<UINT> order;
    for (const Received& r : testwin::Log())
        order.push_back(r.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}))
        << "the inner loop dispatched the earlier message first";
    DestroyWindow(modal);
}

TEST_F(UserTest, WindowsOfAnEndedThreadAreGone) {
    HWND w = nullptr;
    std::thread([&w] { w = testwin::CreateRecorder(); }).join();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

// Window timers on the real clock (no assertion on their timing).

TEST_F(UserTest, WindowTimerPostsOnePendingWmTimerAtMost) {
    HWND w = Window();
    ASSERT_EQ(SetTimer(w, 3, 20, nullptr), 3u);
    // About ten periods of 20 ms pass without the queue being read, yet they leave a single
    // WM_TIMER. Taking it lets a later period produce the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    MSG msg;
    int timers = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.hwnd, w);
        EXPECT_EQ(msg.wParam, 3u);
        ++timers;
    }
    EXPECT_EQ(timers, 1);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0)) << "the next one";
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_TRUE(KillTimer(w, 3));
    EXPECT_FALSE(KillTimer(w, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(SetTimer(w, 0, 10, nullptr), 0u) << "id 0";
}

TEST_F(UserTest, PostedMessagesComeBeforeADueTimer) {
    HWND w = Window();
    SetTimer(w, 1, 1, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The timer has been due for some time when this is posted, and the posted message is still
    // delivered first.
    PostMessage(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    // The timer may be due again by now, but a range without WM_TIMER must not return it.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    KillTimer(w, 1);
}

std::atomic<int> timerProcCalls{0};
// Counts only calls with the expected message and id, so wrong arguments leave the counter at 0
// and fail the test.
void CountingTimerProc(HWND, UINT msg, std::uintptr_t id, DWORD) {
    if (msg == WM_TIMER && id == 9) ++timerProcCalls;
}

TEST_F(UserTest, TimerProcReceivesItsWmTimer) {
    timerProcCalls = 0;
    HWND w = Window();
    // SetTimer takes the procedure as an untyped pointer, so the compiler does not check its
    // signature; CountingTimerProc must match the form in which DispatchMessage calls it.
    SetTimer(w, 9, 1, reinterpret_cast<void*>(&CountingTimerProc));
    testwin::Log().clear();
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    DispatchMessage(&msg);
    EXPECT_EQ(timerProcCalls.load(), 1);
    EXPECT_TRUE(testwin::Log().empty()) << "not the window procedure";
    KillTimer(w, 9);
}

TEST_F(UserTest, DestroyingAWindowEndsItsTimers) {
    HWND w = testwin::CreateRecorder();
    SetTimer(w, 1, 1, nullptr);
    DestroyWindow(w);
    // Longer than the 1 ms period, so a timer that survived its window would be due by the check
    // below.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Scrollbars.

TEST_F(UserTest, ScrollbarKeepsItsPositionWithinItsRange) {
    HWND main = Window();
    HWND bar = Control("SCROLLBAR", main, 50);
    int lo = -1, hi = -1;
    ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    // A new scrollbar has the range 0 to 0 and the position 0; the new range pulls that position
    // up to 10.
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 10, 360, FALSE));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 10) << "moved into the range";
    struct Case {
        int set, previous, now;
    };
    // Positions outside 10 to 360 are moved to the nearer end, and the returned previous value is
    // the one actually kept: setting 400 stores 360, so the next call returns 360.
    for (Case c : {Case{120, 10, 120}, Case{400, 120, 360}, Case{5, 360, 10}, Case{200, 10, 200}}) {
        EXPECT_EQ(SetScrollPos(bar, SB_CTL, c.set, TRUE), c.previous);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.now);
    }
    EXPECT_FALSE(SetScrollRange(bar, SB_CTL, 5, 4, TRUE)) << "min above max";
    // The position was 200, above the new maximum, so it drops to 61.
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 1, 61, TRUE));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 61);
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 61);

    HWND button = Control("BUTTON", main, 51);
    EXPECT_FALSE(SetScrollRange(button, SB_CTL, 1, 5, TRUE)) << "not a scrollbar";
    // SB_CTL is for scrollbar controls, while SB_HORZ names a bar that belongs to the window
    // itself and has its own range and position.
    EXPECT_TRUE(SetScrollRange(main, SB_HORZ, 0, 9, TRUE)) << "a window's own bar";
    EXPECT_EQ(SetScrollPos(main, SB_HORZ, 4, TRUE), 0);
    EXPECT_EQ(GetScrollPos(main, SB_HORZ), 4);
    EXPECT_FALSE(SetScrollRange(main, 7, 0, 9, TRUE));
}

// Menus.

TEST_F(UserTest, MenuItemsKeepTextsAndMarks) {
    // The bar holds one popup with four items at positions 0 to 3: commands 31 and 32, a
    // separator, and command 41. Lookup by command also searches the popup; lookup by position
    // counts only within the menu that is passed.
    HMENU bar = CreateMenu();
    HMENU options = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(options, MF_STRING, 31, "Loop &Song"));
    AppendMenu(options, MF_STRING | MF_CHECKED, 32, "Loop Song-&List");
    AppendMenu(options, MF_SEPARATOR, 0, nullptr);
    AppendMenu(options, MF_STRING | MF_GRAYED, 41, "Retake File-&Values");
    ASSERT_TRUE(AppendMenu(bar, MF_POPUP, reinterpret_cast<std::uintptr_t>(options), "&Options"));
    EXPECT_FALSE(AppendMenu(bar, MF_POPUP, 0xFFFF, "bad submenu"));
    HWND w = Window();
    ASSERT_TRUE(SetMenu(w, bar));
    ASSERT_EQ(GetMenu(w), bar);

    // Found by command in the submenu, or by position.
    EXPECT_EQ(CheckMenuItem(bar, 31, MF_CHECKED), MF_UNCHECKED);
    // The result is the mark before the call, so this line both confirms the check set just above
    // and clears it.
    EXPECT_EQ(CheckMenuItem(bar, 31, MF_UNCHECKED), MF_CHECKED);
    // Position 1 is command 32, which was appended checked. The next line sees the change by
    // looking through the bar.
    EXPECT_EQ(CheckMenuItem(options, 1, MF_BYPOSITION | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 32, MF_BYCOMMAND), MF_UNCHECKED);
    EXPECT_EQ(EnableMenuItem(bar, 41, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(bar, 41, MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(options, 41, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(options, 2, MF_BYPOSITION), MF_SEPARATOR);
    // For a popup the number of its items is in the high byte, above the flags: four items give 4
    // << 8, which is 0x400.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), MF_POPUP | (4u << 8));
    EXPECT_EQ(MenuText(bar, 32), "Loop Song-&List");
    EXPECT_EQ(MenuText(bar, 0, MF_BYPOSITION), "&Options");
    // Without a buffer only the length is returned. The ampersand counts, so "Loop &Song" has 10
    // characters.
    EXPECT_EQ(GetMenuString(bar, 31, nullptr, 0, MF_BYCOMMAND), 10);

    // Missing items.
    EXPECT_EQ(CheckMenuItem(bar, 99, MF_CHECKED), 0xFFFFFFFFu);
    EXPECT_EQ(EnableMenuItem(bar, 99, MF_GRAYED), -1);
    EXPECT_EQ(GetMenuState(bar, 9, MF_BYPOSITION), 0xFFFFFFFFu);
    EXPECT_EQ(MenuText(bar, 99), "");

    EXPECT_EQ(GetMenuItemCount(options), 4);
    EXPECT_EQ(GetMenuItemID(options, 3), 41u);
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu) << "a popup";
    EXPECT_EQ(GetSubMenu(bar, 0), options);

    // SetMenu tied the bar to the window, so destroying the window also destroys the bar and,
    // through it, the popup. Neither handle may be used afterwards.
    DestroyWindow(w);
    EXPECT_EQ(GetMenuItemCount(bar), -1) << "destroyed with its window";
    EXPECT_EQ(GetMenuItemCount(options), -1);
}

TEST_F(UserTest, ModifyMenuReplacesAnItem) {
    HMENU menu = CreateMenu();
    AppendMenu(menu, MF_STRING | MF_CHECKED, 21, "&Start");
    AppendMenu(menu, MF_STRING, 22, "&Resume");
    // The new flags replace the old ones instead of adding to them, so the check mark is lost
    // because MF_CHECKED is not repeated.
    EXPECT_TRUE(ModifyMenu(menu, 21, MF_BYCOMMAND | MF_STRING, 21, "&Stop"));
    EXPECT_EQ(MenuText(menu, 21), "&Stop");
    EXPECT_EQ(GetMenuState(menu, 21, MF_BYCOMMAND), MF_UNCHECKED) << "flags replaced too";
    // Position 1 is command 22, which becomes command 23. Looking up 22 afterwards finds nothing.
    EXPECT_TRUE(ModifyMenu(menu, 1, MF_BYPOSITION | MF_GRAYED, 23, "&Go"));
    EXPECT_EQ(MenuText(menu, 23), "&Go");
    EXPECT_EQ(MenuText(menu, 22), "");
    EXPECT_EQ(GetMenuState(menu, 23, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_FALSE(ModifyMenu(menu, 7, MF_BYPOSITION, 1, "x"));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_FALSE(AppendMenu(menu, MF_STRING, 1, "x"));
}

TEST_F(UserTest, SystemMenuIsAPerWindowCopy) {
    HWND a = Window();
    HWND b = Window();
    HMENU sys = GetSystemMenu(a, FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(GetSystemMenu(a, FALSE), sys) << "the same copy";
    EXPECT_EQ(GetMenuItemCount(sys), 5);
    EXPECT_EQ(MenuText(sys, SC_CLOSE), "&Close");
    // The copy grows from five items to seven, which must not show in the menu of b.
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, 21, "&Start");
    ModifyMenu(sys, 21, MF_BYCOMMAND | MF_STRING, 21, "&Stop");
    EXPECT_EQ(MenuText(sys, 21), "&Stop");
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(b, FALSE)), 5) << "b has its own";
    // TRUE throws the changed copy away and returns null. The old handle is dead from here on, and
    // the next call with FALSE makes a new copy with the original five items.
    EXPECT_EQ(GetSystemMenu(a, TRUE), nullptr);
    EXPECT_EQ(GetMenuItemCount(sys), -1) << "reverted";
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(a, FALSE)), 5);
}

} // namespace
