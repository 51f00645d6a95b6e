// The small dialogs on the main window's dispatch: Timer Settings (Set,
// Cancel, the scrollbars, Help), the About box (its exact texts, Escape,
// its place), the splash (gone 800 ms after the window's creation, deaf to
// clicks) and help at the window's end.
#include "app/info_dialogs.h"
#include "app/main_window_fixture.h"
#include "platform/user/help.h"
#include "resources/dialog_ids.h"
#include "support/presenters.h"
#include "transport/transport.h"

#include <functional>
#include <regex>

namespace {

using apptest::MainWindowTest;
namespace pu = platform::user;

// What the user does in the next dialog that opens, from the dialog's own
// message loop (a timer of the dialog fires once the loop waits).
std::function<void(HWND)> scriptedUser;
// SetTimer replaces a timer that has the same window and id, so this id must differ from those of
// a dialog's own timers.
constexpr UINT kScriptTimer = 77;

// Window timers repeat, so this one is killed before the actions run; they may dispatch messages
// themselves. The script is also taken out of scriptedUser first, so that a further dialog opened
// by the actions does not run it again.
void runScript(HWND dialog, UINT, std::uintptr_t, DWORD) {
    KillTimer(dialog, kScriptTimer);
    auto actions = std::move(scriptedUser);
    // A moved-from std::function is left in an unspecified state; the test for a waiting script in
    // onCreated needs it to be null.
    scriptedUser = nullptr;
    if (actions) actions(dialog);
}

// Sees each window change and acts on a new modal dialog while a script waits. It just sets a
// timer: the dialog is still being created here, and the actions need it complete and in its
// message loop.
void onCreated(const pu::ChangeEvent& e, void*) {
    if (e.change != pu::Change::Created || !scriptedUser) return;
    pu::WindowInfo info;
    if (pu::GetWindowInfo(e.hwnd, &info) && info.kind == pu::Kind::Dialog && info.modal)
        SetTimer(e.hwnd, kScriptTimer, 1, reinterpret_cast<void*>(&runScript));
}

// Adds to the main window fixture a way to act inside modal dialogs. commandWithDialog leaves the
// actions in scriptedUser, onCreated sets a timer on the dialog, and runScript carries them out
// from the dialog's own loop.
class DialogsTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        observer_ = pu::AddObserver(&onCreated, nullptr);
        // These globals outlive a window, so values from an earlier test would otherwise show in
        // the next one. 0 stands for not set yet.
        timerResolutionSetting = timerPeriodSetting = 0;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a window opens.
        std::ofstream(dir_ / "quarn-help.html") << "<h1 id=\"contents\">Help</h1>";
    }
    void TearDown() override {
        pu::RemoveObserver(observer_);
        // A script that found no dialog refers to locals of a call that has ended, so it must not
        // stay for a later one.
        scriptedUser = nullptr;
        MainWindowTest::TearDown();
    }
    // Command `id`, with `actions` done in the dialog it opens.
    void commandWithDialog(UINT id, std::function<void(HWND)> actions) {
        // The command's SendMessage returns once the modal dialog has closed, so the script may
        // hold references to ran and actions. The actions must close the dialog themselves, or
        // this call does not come back. ran tells a dialog that did not open from one whose checks
        // passed.
        bool ran = false;
        scriptedUser = [&](HWND dialog) {
            ran = true;
            actions(dialog);
        };
        SendMessage(mainWindow, WM_COMMAND, id, 0);
        pump();
        EXPECT_TRUE(ran) << "no dialog opened for command " << id;
    }
    // Texts longer than 255 characters are cut to fit the buffer.
    static std::string itemText(HWND dialog, int id) {
        char text[256] = {};
        GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
        return text;
    }
    static void click(HWND dialog, int id) { pu::UserClickButton(GetDlgItem(dialog, id)); }
    // The thumb value matters for the SB_THUMB codes; line and page steps leave it at 0.
    static void scroll(HWND dialog, int id, UINT code, int thumb = 0) {
        pu::UserScroll(GetDlgItem(dialog, id), code, thumb);
    }
    static int position(HWND dialog, int id) {
        return GetScrollPos(GetDlgItem(dialog, id), SB_CTL);
    }
    int observer_ = 0;
    // Records the requests for help in place of a real viewer, and tells through open whether help
    // is still showing.
    pu::RecordingHelpViewer help_;
};

TEST_F(DialogsTest, TimerSettingsFirstUseShowsOneAndSetStoresTheMovedValues) {
    // The profile has no timer values yet and the globals are 0; the dialog must show 1 ms for
    // both, the low end of its range.
    ASSERT_NE(open(), nullptr);
    commandWithDialog(CMD_TIMER_SETTINGS, [&](HWND dialog) {
        EXPECT_EQ(textOf(dialog), "Timer Settings");
        EXPECT_EQ(itemText(dialog, kTimerResolutionFieldId), "1 ms");
        EXPECT_EQ(itemText(dialog, kTimerPeriodFieldId), "1 ms");
        int lo = 0, hi = 0;
        GetScrollRange(GetDlgItem(dialog, kTimerPeriodBarId), SB_CTL, &lo, &hi);
        EXPECT_EQ(lo, 1);
        EXPECT_EQ(hi, 15);
        // A thumb drag shows each value on its way, then lands.
        for (int v : {4, 9, 7}) {
            scroll(dialog, kTimerPeriodBarId, SB_THUMBTRACK, v);
            EXPECT_EQ(itemText(dialog, kTimerPeriodFieldId), std::to_string(v) + " ms");
        }
        scroll(dialog, kTimerPeriodBarId, SB_THUMBPOSITION, 7);
        // One step right takes the resolution from 1 to 2, so the two bars end on different values
        // and a mix-up of the two would show.
        scroll(dialog, kTimerResolutionBarId, SB_LINERIGHT);
        click(dialog, IDOK);
    });
    EXPECT_EQ(readProfile("Config", "TimerPeriod"), "7");
    EXPECT_EQ(readProfile("Config", "TimerResolution"), "2");
    EXPECT_EQ(timerPeriodSetting, 7);
    EXPECT_EQ(timerResolutionSetting, 2);
    // The raw file is read as well, to see that each key stands on a line of its own, with or
    // without a carriage return.
    const std::string profile = testsupport::readFile(profilePath);
    EXPECT_TRUE(std::regex_search(profile, std::regex("\nTimerResolution=2\r?\n"))) << profile;
    EXPECT_TRUE(std::regex_search(profile, std::regex("\nTimerPeriod=7\r?\n"))) << profile;

    // The next start shows them, and its first song is built with them.
    closeWindow();
    // Cleared so that the values found after the next start can have come from the profile alone.
    timerResolutionSetting = timerPeriodSetting = 0;
    ASSERT_NE(open({writeSong("a.mid", apptest::songOfNotes(2))}), nullptr);
    ASSERT_NE(songHeader, nullptr);
    EXPECT_EQ(songHeader->timerPeriod, 7);
    EXPECT_EQ(songHeader->timerResolution, 2);
    commandWithDialog(CMD_TIMER_SETTINGS, [&](HWND dialog) {
        EXPECT_EQ(itemText(dialog, kTimerResolutionFieldId), "2 ms");
        EXPECT_EQ(itemText(dialog, kTimerPeriodFieldId), "7 ms");
        EXPECT_EQ(position(dialog, kTimerPeriodBarId), 7);
        click(dialog, IDCANCEL);
    });
}

TEST_F(DialogsTest, TimerSettingsScrollbarsStayWithinOneToFifteen) {
    // Written before open, because the values are read from the profile when the window starts.
    writeProfile("Config", "TimerResolution", "15");
    writeProfile("Config", "TimerPeriod", "2");
    ASSERT_NE(open(), nullptr);
    commandWithDialog(CMD_TIMER_SETTINGS, [&](HWND dialog) {
        EXPECT_EQ(itemText(dialog, kTimerResolutionFieldId), "15 ms");
        // Already at 15, a step right would give 16; the bar must stay where it is and the field
        // must agree with it.
        scroll(dialog, kTimerResolutionBarId, SB_LINERIGHT);
        EXPECT_EQ(position(dialog, kTimerResolutionBarId), 15);
        EXPECT_EQ(itemText(dialog, kTimerResolutionFieldId), "15 ms");
        // A page left from 2 must stop at 1 and not run below the range.
        scroll(dialog, kTimerPeriodBarId, SB_PAGELEFT);
        EXPECT_EQ(position(dialog, kTimerPeriodBarId), 1);
        EXPECT_EQ(itemText(dialog, kTimerPeriodFieldId), "1 ms");
        click(dialog, IDOK);
    });
    EXPECT_EQ(readProfile("Config", "TimerResolution"), "15");
    EXPECT_EQ(readProfile("Config", "TimerPeriod"), "1");
}

// Hand-edited values outside 1 to 15 ms are brought into the range when
// read, so the dialog shows and Set writes what the scrollbars can hold.
// Should the timer still not start, the button and the system menu say
// Start, as nothing plays.
TEST_F(DialogsTest, TimerSettingsOutOfRangeAreBroughtInAndAFailedStartShowsStart) {
    writeProfile("Config", "TimerPeriod", "0");
    writeProfile("Config", "TimerResolution", "99");
    ASSERT_NE(open({writeSong("a.mid", apptest::songOfNotes(2))}), nullptr);
    ASSERT_NE(songHeader, nullptr);
    // 0 is raised to 1 and 99 lowered to 15 before the song is built, so the header gets values a
    // timer can use.
    EXPECT_EQ(songHeader->timerPeriod, 1);
    EXPECT_EQ(songHeader->timerResolution, 15);
    commandWithDialog(CMD_TIMER_SETTINGS, [&](HWND dialog) {
        EXPECT_EQ(itemText(dialog, kTimerResolutionFieldId), "15 ms");
        EXPECT_EQ(itemText(dialog, kTimerPeriodFieldId), "1 ms");
        EXPECT_EQ(position(dialog, kTimerResolutionBarId), 15);
        EXPECT_EQ(position(dialog, kTimerPeriodBarId), 1);
        click(dialog, IDOK);
    });
    EXPECT_EQ(readProfile("Config", "TimerResolution"), "15");
    EXPECT_EQ(readProfile("Config", "TimerPeriod"), "1");

    // Emptied so that the count below covers the messages of the start alone.
    boxes_.clear();
    // Put straight into the header, since neither the profile nor the dialog lets a 0 through.
    songHeader->timerPeriod = 0; // no timer of 0 ms can be made
    SendMessage(mainWindow, WM_COMMAND, CMD_START, 0);
    pump();
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, "Starting Timer failed.");
    EXPECT_EQ(textOf(startButton), "Start");
    char item[32] = {};
    // The menu item is found by its command id, and its text carries the & of the access key,
    // which the button's text does not have.
    GetMenuString(GetSystemMenu(mainWindow, FALSE), CMD_START_STOP, item, sizeof item,
                  MF_BYCOMMAND);
    EXPECT_STREQ(item, "&Start");
}

// Cancel keeps the profile and puts back the values in force when the
// dialog opened: the next song does not play with the cancelled period.
TEST_F(DialogsTest, TimerSettingsCancelRestoresTheValuesInForce) {
    writeProfile("Config", "TimerPeriod", "3");
    const std::string song = writeSong("a.mid", apptest::songOfNotes(2));
    ASSERT_NE(open({song}), nullptr);
    ASSERT_NE(songHeader, nullptr);
    EXPECT_EQ(songHeader->timerPeriod, 3);
    commandWithDialog(CMD_TIMER_SETTINGS, [&](HWND dialog) {
        // The drag to 5 ms is shown at once, so the later checks for 3 prove that the old value
        // was put back and not merely left alone.
        scroll(dialog, kTimerPeriodBarId, SB_THUMBPOSITION, 5);
        EXPECT_EQ(itemText(dialog, kTimerPeriodFieldId), "5 ms");
        pu::UserKey(dialog, VK_ESCAPE);
    });
    EXPECT_EQ(readProfile("Config", "TimerPeriod"), "3");
    EXPECT_EQ(timerPeriodSetting, 3);
    ResetPlayState(songHeader); // what the next song build does
    EXPECT_EQ(songHeader->timerPeriod, 3);
    // Opened a second time, the dialog must start from 3 and not from the cancelled 5.
    commandWithDialog(CMD_TIMER_SETTINGS, [&](HWND dialog) {
        EXPECT_EQ(itemText(dialog, kTimerPeriodFieldId), "3 ms");
        click(dialog, IDCANCEL);
    });
}

TEST_F(DialogsTest, TimerSettingsHelpOpensItsTopicAndTheDialogStays) {
    ASSERT_NE(open(), nullptr);
    commandWithDialog(CMD_TIMER_SETTINGS, [&](HWND dialog) {
        click(dialog, kTimerHelpId);
        // Asking for help must not end the dialog; the click on Cancel below does that.
        EXPECT_TRUE(IsWindowVisible(dialog));
        ASSERT_EQ(help_.shown.size(), 1u);
        EXPECT_EQ(help_.shown[0].anchor, "ctx27");
        // The request names the main window as owner, not the dialog that asked.
        EXPECT_EQ(help_.shown[0].owner, mainWindow);
        click(dialog, IDCANCEL);
    });
}

TEST_F(DialogsTest, HelpIndexAndF1OpenTheContentsAndTheWindowsEndClosesHelp) {
    ASSERT_NE(open(), nullptr);
    SendMessage(mainWindow, WM_COMMAND, CMD_HELP_INDEX, 0);
    pu::UserKey(mainWindow, VK_F1);
    // The menu command and F1 must each make one request, and both must lead to the same file and
    // anchor.
    ASSERT_EQ(help_.shown.size(), 2u);
    for (const auto& request : help_.shown) {
        EXPECT_EQ(request.file, workDir + "/quarn-help.html");
        EXPECT_EQ(request.anchor, "contents");
    }
    // Checked before the window closes, so that the false afterwards is a change made by closing.
    EXPECT_TRUE(help_.open);
    closeWindow();
    EXPECT_FALSE(help_.open);
}

TEST_F(DialogsTest, AMissingHelpFileIsToldAndNothingOpens) {
    // Takes away the file that SetUp wrote.
    std::filesystem::remove(dir_ / "quarn-help.html");
    ASSERT_NE(open(), nullptr);
    SendMessage(mainWindow, WM_COMMAND, CMD_HELP_INDEX, 0);
    EXPECT_TRUE(help_.shown.empty());
    ASSERT_FALSE(boxes_.boxes().empty());
    // The last message is looked at, as others may have come before it.
    EXPECT_NE(boxes_.boxes().back().text.find("quarn-help.html"), std::string::npos);
}

// The project's version as CMakeLists.txt names it.
std::string projectVersion() {
    const std::string cmake =
        testsupport::readFile(std::filesystem::path(QUARN_SOURCE_DIR) / "CMakeLists.txt");
    // The matches point into the searched string, so cmake has to be a named variable that lives
    // until str() has made its copy.
    std::smatch m;
    // Without a match the result is "?", which makes the comparison in the About test fail instead
    // of passing on an empty version.
    return std::regex_search(cmake, m, std::regex(R"(project\(Quarn VERSION ([0-9.]+))"))
               ? m[1].str()
               : std::string("?");
}

TEST_F(DialogsTest, ResourceLinesAreLabelTabNumberPercentBlank) {
    EXPECT_EQ(resourceLine("Free GDI-Resources:", 68), "Free GDI-Resources:\t68% ");
    EXPECT_EQ(resourceLine("Free User-Resources:", 100), "Free User-Resources:\t100% ");
    EXPECT_EQ(resourceLine("Free System-Resources:", 0), "Free System-Resources:\t0% ");
}

TEST_F(DialogsTest, AboutBoxShowsItsTextsCentredAndEscapeClosesIt) {
    ASSERT_NE(open(), nullptr);
    commandWithDialog(CMD_ABOUT, [&](HWND dialog) {
        EXPECT_EQ(textOf(dialog), "About Quarn");
        EXPECT_EQ(itemText(dialog, kVersionTextId), " Version " + projectVersion() + " ");
        // The title line is looked up by its text among the dialog's children, not by an id.
        bool titled = false;
        for (HWND child : pu::ChildrenOf(dialog))
            titled = titled || textOf(child) == " Quarn Standard MIDI File Player For Linux";
        EXPECT_TRUE(titled);
        const struct {
            int id;
            const char* label;
            UINT kind;
        } lines[] = {{kSystemResourcesId, "Free System-Resources:", GFSR_SYSTEMRESOURCES},
                     {kUserResourcesId, "Free User-Resources:", GFSR_USERRESOURCES},
                     {kGdiResourcesId, "Free GDI-Resources:", GFSR_GDIRESOURCES}};
        for (const auto& line : lines) {
            // Read again while the dialog is open; the test expects the same figure the dialog
            // took when it filled its lines.
            const unsigned free = GetFreeSystemResources(line.kind);
            EXPECT_GT(free, 0u);
            EXPECT_EQ(itemText(dialog, line.id),
                      std::string(line.label) + "\t" + std::to_string(free) + "% ");
        }
        RECT r = rectOf(dialog);
        // Half of what the dialog leaves free on each axis: on a screen 1024 wide, a dialog of 300
        // starts at 362.
        EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2);
        EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2);
        // The picture lives as long as the dialog: it is there now and must be null once Escape
        // has closed the box.
        EXPECT_NE(aboutBitmap, nullptr);
        pu::UserKey(dialog, VK_ESCAPE);
    });
    EXPECT_EQ(aboutBitmap, nullptr);
    for (HWND hwnd : pu::AllWindows())
        EXPECT_NE(textOf(hwnd), "About Quarn");
}

TEST_F(DialogsTest, SplashShowsDuringStartAndGoes800MsAfterCreationClicksOrNot) {
    ASSERT_NE(open(), nullptr);
    // Kept in a local, because splashWindow is null after the splash has gone and IsWindow still
    // needs the old handle.
    HWND splash = splashWindow;
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(IsWindowVisible(splash));
    EXPECT_NE(splashBitmap, nullptr);
    pu::WindowInfo info;
    ASSERT_TRUE(pu::GetWindowInfo(splash, &info));
    EXPECT_EQ(info.owner, mainWindow);
    // The children cover parts of the splash and get mouse messages of their own, so they are
    // clicked as well as the splash itself.
    for (HWND child : pu::ChildrenOf(splash)) {
        pu::UserMouse(child, WM_LBUTTONDOWN, MK_LBUTTON, 3, 3);
        pu::UserMouse(child, WM_LBUTTONUP, 0, 3, 3);
    }
    pu::UserMouse(splash, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    pu::UserMouse(splash, WM_LBUTTONUP, 0, 5, 5);
    // The two runs bracket the 800 ms: the splash is still there after 798 and gone after 801, so
    // the clicks neither closed it early nor put it off.
    run(798);
    EXPECT_TRUE(IsWindow(splash));
    run(3);
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(splashWindow, nullptr);
    EXPECT_EQ(splashBitmap, nullptr);
}

// A window closed before its timer closes the splash takes the splash and
// its picture along.
TEST_F(DialogsTest, TheSplashGoesWithAWindowClosedEarly) {
    ASSERT_NE(open(), nullptr);
    HWND splash = splashWindow;
    ASSERT_NE(splashBitmap, nullptr);
    // No time is run first, so the splash's timer has not fired and closing the main window is
    // what removes it.
    closeWindow();
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(splashBitmap, nullptr);
    EXPECT_EQ(splashWindow, nullptr);
}

} // namespace
