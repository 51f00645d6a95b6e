// The window tree as --dump-windows writes it.
#include "app/main_window_fixture.h"
#include "app/window_dump.h"

namespace {

using apptest::MainWindowTest;

// Moves the pan scrollbar of an open window and searches the tree's text for three scrollbar
// lines.
TEST_F(MainWindowTest, TheDumpShowsEachScrollbarsPositionAndRange) {
    ASSERT_NE(open(), nullptr);
    // Position 40 tells this bar's line from the one at 127, which has the same range.
    SetScrollPos(panScroll, SB_CTL, 40, FALSE);
    const std::string dump = describeWindows(mainWindow);
    for (const char* line : {"text=\"\" pos=127 range=1,128\n", "text=\"\" pos=40 range=1,128\n",
                             "text=\"\" pos=120 range=10,360\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    EXPECT_EQ(dump.find("Songs\" pos="), std::string::npos) << "only scrollbars show it";
}

} // namespace
