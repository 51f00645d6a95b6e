// The program's resources as the window and drawing layers get them: the
// menu's exact texts and ids, the port dialog's controls, the pictures, and
// the patch names file beside the program.
#include "app/patch_names.h"
#include "platform/gdi/gdi.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"
#include "resources/quarn_resources.h"
#include "support/presenters.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace pu = platform::user;

namespace {

// One menu row cut down to what the tests compare. Both itemsOf and the expected tables fill it by
// position, so adding or moving a field means changing both.
struct Shown {
    std::string text;
    UINT id;
    bool grayed;
    bool separator;
};

// Lists the rows of one menu in order and does not go down into submenus. The masked state bits
// are compared with 0 because a brace list refuses to narrow an integer to bool.
std::vector<Shown> itemsOf(HMENU menu) {
    std::vector<Shown> out;
    for (const pu::MenuItemInfo& item : pu::MenuItems(menu))
        out.push_back(
            {item.text, item.id, (item.state & MF_GRAYED) != 0, (item.state & MF_SEPARATOR) != 0});
    return out;
}

class Resources : public ::testing::Test {
  protected:
    // Runs once, before the first test of this suite, so that the menu, dialog and pictures can be
    // found by name in the tests below.
    static void SetUpTestSuite() { registerQuarnResources(); }
};

} // namespace

TEST_F(Resources, TheMenuHasItsExactTextsAndIds) {
    HMENU menu = LoadMenu(nullptr, "quarn"); // names ignore case
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> popups = {"&File", "&Song-List", "&Commands", "&Options",
                                             "&Help"};
    // expected[p] holds the rows of the popup titled popups[p], each as text, id, grayed,
    // separator. Tabs, '&' and trailing blanks take part in the comparison: "Sa&ve Song-List "
    // without its last blank would fail.
    const std::vector<std::vector<Shown>> expected = {
        {{"Load &Song(s)\t *. Mid ", 12, false, false},
         {"Load Song-&List\t *. Sls ", 14, false, false},
         {"", 0, false, true},
         {"Sa&ve Song-List ", 16, true, false},
         {"Save Song-List &As\t *. Sls ", 17, true, false},
         {"", 0, false, true},
         {"&Recent Songs", 0, false, false},
         {"", 0, false, true},
         {"Export Au&dio...", 95, false, false},
         {"", 0, false, true},
         {"&Exit", 11, false, false}},
        {{"Clear &Song", 27, false, false},
         {"Clear &All Songs", 28, false, false},
         {"Clear All Songs &Except ...", 29, false, false}},
        {{"&Panic", 25, false, false},
         {"&Reset last Patches", 26, false, false},
         {"Retake File-&Values", 41, true, false}},
        {{"Loop &Song", 31, false, false},
         {"Loop Song-&List", 32, false, false},
         {"&Auto Start", 35, false, false},
         {"Auto Load at Start &Up", 42, false, false},
         {"Show &Patch-Changes", 38, false, false},
         {"Save &Options", 40, false, false},
         {"", 0, false, true},
         {"Send MIDI &Clock", 36, false, false},
         {"Send MIDI Start/Stop/Co&nt.", 37, false, false},
         {"C&hase Controllers on Seek", 43, false, false},
         {"", 0, false, true},
         {"&MIDI Port Selection", 33, false, false},
         {"S&ynth Settings...", 90, false, false},
         {"&Reset before Each Song", 0, false, false},
         {"&Timer Settings      ", 39, false, false},
         {"&Delay between Songs ", 61, false, false},
         {"Mi&xer App", 60, false, false},
         {"", 0, false, true},
         {"Lyr&ics\tCtrl+L", 70, false, false}},
        {{"&Help Index ", 85, false, false}, {"&About ", 81, false, false}},
    };
    const std::vector<pu::MenuItemInfo> bar = pu::MenuItems(menu);
    // This has to stop the test, since the loop uses positions in the bar to index popups and
    // expected; a sixth popup would read past both.
    ASSERT_EQ(bar.size(), popups.size());
    for (std::size_t p = 0; p < bar.size(); ++p) {
        SCOPED_TRACE(popups[p]);
        EXPECT_EQ(bar[p].text, popups[p]);
        ASSERT_NE(bar[p].submenu, nullptr);
        const std::vector<Shown> items = itemsOf(bar[p].submenu);
        ASSERT_EQ(items.size(), expected[p].size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i].separator, expected[p][i].separator);
            // A separator has no text, id or grayed state worth comparing, so its row in the table
            // matters just by its position and its last flag.
            if (items[i].separator) continue;
            EXPECT_EQ(items[i].text, expected[p][i].text);
            EXPECT_EQ(items[i].id, expected[p][i].id);
            EXPECT_EQ(items[i].grayed, expected[p][i].grayed);
        }
    }
    // The menu is attached to no window, so the test frees it itself, after the last use of the
    // submenu handles taken from it.
    DestroyMenu(menu);
}

TEST_F(Resources, ThePortDialogHasItsListAndButtons) {
    const pu::DialogTemplate* dialog = pu::FindDialogTemplate("PortsDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, "MIDI Port Selection");
    struct Control {
        const char* cls;
        const char* text;
        int id;
        int x, y, width, height;
    };
    // The order is that of the template's items, and the style checks after the loop rely on it: 1
    // is the list, 2 the "Set" button. With these numbers the dialog must be at least 194 wide (6
    // + 188) and 114 high (100 + 14).
    const Control expected[] = {{"BUTTON", "MIDI Output Ports", -1, 6, 4, 188, 90},
                                {"LISTBOX", "", kPortListId, 12, 16, 176, 72},
                                {"BUTTON", "Set", IDOK, 40, 100, 50, 14},
                                {"BUTTON", "Cancel", IDCANCEL, 110, 100, 50, 14}};
    ASSERT_EQ(dialog->items.size(), std::size(expected));
    for (std::size_t i = 0; i < dialog->items.size(); ++i) {
        const pu::DialogItemTemplate& item = dialog->items[i];
        SCOPED_TRACE(item.text);
        EXPECT_EQ(item.className, expected[i].cls);
        EXPECT_EQ(item.text, expected[i].text);
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.x, expected[i].x);
        EXPECT_EQ(item.y, expected[i].y);
        EXPECT_EQ(item.width, expected[i].width);
        EXPECT_EQ(item.height, expected[i].height);
        // Everything lies inside the dialog.
        EXPECT_LE(item.x + item.width, dialog->width);
        EXPECT_LE(item.y + item.height, dialog->height);
    }
    EXPECT_TRUE(dialog->items[1].style & LBS_MULTIPLESEL);
    // The button type is a number in the low bits and not a flag of its own, so it is masked out
    // and compared whole.
    EXPECT_EQ(dialog->items[2].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST_F(Resources, FourDistinctAnimationFramesInSixteenColoursAndTheIcon) {
    std::set<std::vector<std::uint32_t>> frames;
    for (int i = 0; i < kAnimationFrames; ++i) {
        const Picture frame = animationFrame(i);
        ASSERT_EQ(frame.width, 36);
        ASSERT_EQ(frame.height, 36);
        ASSERT_EQ(frame.pixels.size(), 36u * 36u);
        // A set keeps one entry for each different pixel value, so its size is the number of
        // colours in the frame.
        EXPECT_LE(std::set<std::uint32_t>(frame.pixels.begin(), frame.pixels.end()).size(), 16u);
        frames.insert(frame.pixels);

        // Builds the resource name from the frame number, so frame 2 is "t2". The one digit limits
        // this to ten frames.
        char name[4] = {'t', static_cast<char>('0' + i), 0};
        HBITMAP bitmap = LoadBitmap(nullptr, name);
        ASSERT_NE(bitmap, nullptr) << name;
        BITMAP info{};
        ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, 36);
        EXPECT_EQ(info.bmHeight, 36);
        DeleteObject(bitmap);
    }
    // Two equal pictures would share one entry in the set and bring the count below four.
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_NE(LoadIcon(nullptr, "Quarn"), nullptr);
}

TEST(DataFiles, ThePatchNamesFileBesideTheProgramHasTheGeneralMidiNames) {
    // Binary mode keeps the CR bytes, which a text stream on Windows would drop before the check
    // below sees them.
    std::ifstream file(std::string(QUARN_BIN_DIR) + "/gmsnds.tab", std::ios::binary);
    ASSERT_TRUE(file) << "the build puts gmsnds.tab beside the program";
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    std::size_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') {
            ++lines;
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line " << lines << " ends with CR LF";
        }
    // Line feeds are counted, so 128 also requires the last name to end with one.
    EXPECT_EQ(lines, 128u);
    EXPECT_LE(bytes.size(), kLargestPatchNamesFile);

    // A global, set for the load and cleared at the end so that later tests in this process do not
    // inherit it.
    workDir = QUARN_BIN_DIR;
    const std::string profile = ::testing::TempDir() + "quarn_resources_test.ini";
    // A profile left by an interrupted run would otherwise feed its settings into this load.
    std::remove(profile.c_str());
    RecordingPresenter boxes;
    ASSERT_EQ(LoadPatchNames(profile.c_str()), 1);
    char label[250];
    // Patch numbers count from 0 and labels from 1, padded to four columns. The letter steps once
    // in eight patches: 127 is 15 * 8 + 7, which gives the sixteenth letter, P, and the digit 8.
    patchLabel(0, label, sizeof label);
    EXPECT_STREQ(label, "   1 (A1): Acoustic Grand Piano");
    patchLabel(127, label, sizeof label);
    EXPECT_STREQ(label, " 128 (P8): Gunshot");
    workDir.clear();
    std::remove(profile.c_str());
}
