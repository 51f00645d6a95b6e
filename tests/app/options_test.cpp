// The Options menu: the saved options at start, the toggles and their
// check marks, Save Options.
#include "app/main_window_fixture.h"
#include "app/options.h"
#include "song/song_header.h"
#include "songlist/song_list.h"
#include "transport/chase.h"
#include "transport/transport.h"

namespace {

using apptest::MainWindowTest;

// Drives the Options menu through real WM_COMMAND messages and judges the outcome by menu check
// marks, profile text and option globals. The helpers use the global mainWindow, so a test has to
// open a window before calling them.
class OptionsTest : public MainWindowTest {
  protected:
    bool checked(UINT id) {
        return (GetMenuState(GetMenu(mainWindow), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    void command(UINT id) {
        // SendMessage returns only after the window has handled the command; the pump then
        // dispatches whatever that handling posted.
        SendMessage(mainWindow, WM_COMMAND, id, 0);
        pump();
    }
};

TEST_F(OptionsTest, LoopingFromTheProfileAndTheLoopTogglesExcludeEachOther) {
    writeProfile("Options", "Looping", "1");
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(checked(CMD_LOOP_SONG));
    EXPECT_FALSE(checked(CMD_LOOP_LIST));
    command(CMD_LOOP_LIST);
    EXPECT_FALSE(checked(CMD_LOOP_SONG));
    EXPECT_TRUE(checked(CMD_LOOP_LIST));
    command(CMD_SAVE_OPTIONS);
    EXPECT_EQ(readProfile("Options", "Looping"), "2");
    // No test line writes AutoLoad or ShowPatchChg here, so their saved values are the defaults;
    // AutoStart's 0 comes from SetUp.
    EXPECT_EQ(readProfile("Options", "AutoLoad"), "1");
    EXPECT_EQ(readProfile("Options", "AutoStart"), "0");
    EXPECT_EQ(readProfile("Options", "ShowPatchChg"), "0");
}

// A hand-edited value other than 0 and 1 is on, and the toggle turns it
// off; Save Options then keeps 0, which the next start reads.
TEST_F(OptionsTest, AHandEditedValueIsOnAndItsToggleTurnsItOff) {
    const struct {
        UINT id;
        const char* key;
    } cases[] = {{CMD_AUTO_START, "AutoStart"},
                 {CMD_AUTO_LOAD, "AutoLoad"},
                 {CMD_SHOW_PATCH_CHANGES, "ShowPatchChg"}};
    // 3 shows that the toggle tests for non-zero: flipping only the lowest bit would give 2, which
    // still counts as on.
    for (const auto& c : cases)
        writeProfile("Options", c.key, "3");
    ASSERT_NE(open(), nullptr);
    for (const auto& c : cases) {
        EXPECT_TRUE(checked(c.id)) << c.key;
        command(c.id);
        EXPECT_FALSE(checked(c.id)) << c.key;
    }
    EXPECT_EQ(autoStartOption, 0);
    command(CMD_SAVE_OPTIONS);
    for (const auto& c : cases)
        EXPECT_EQ(readProfile("Options", c.key), "0") << c.key;
    closeWindow();
    ASSERT_NE(open(), nullptr);
    for (const auto& c : cases)
        EXPECT_FALSE(checked(c.id)) << c.key;
}

TEST_F(OptionsTest, PlainTogglesSwitchTheirMark) {
    ASSERT_NE(open(), nullptr);
    for (UINT id : {CMD_AUTO_LOAD, CMD_SHOW_PATCH_CHANGES, CMD_SEND_TRANSPORT}) {
        // The starting mark is read, not assumed, because the defaults differ: auto load starts
        // on, showing patch changes starts off.
        const bool before = checked(id);
        command(id);
        EXPECT_NE(checked(id), before) << id;
        command(id);
        EXPECT_EQ(checked(id), before) << id;
    }
}

TEST_F(OptionsTest, ChaseOnSeekIsOnByDefaultAndKeptInTheProfileAtOnce) {
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(checked(CMD_CHASE_ON_SEEK));
    EXPECT_EQ(chaseOption, 1);
    command(CMD_CHASE_ON_SEEK);
    EXPECT_FALSE(checked(CMD_CHASE_ON_SEEK));
    EXPECT_EQ(chaseOption, 0);
    // Read while the window is still open and without Save Options, so the toggle itself must have
    // written the key.
    EXPECT_EQ(readProfile("Options", "ChaseOnSeek"), "0");
    closeWindow();
    ASSERT_NE(open(), nullptr);
    EXPECT_FALSE(checked(CMD_CHASE_ON_SEEK));
    command(CMD_CHASE_ON_SEEK);
    EXPECT_EQ(readProfile("Options", "ChaseOnSeek"), "1");
}

TEST_F(OptionsTest, SendClockWaitsForASong) {
    ASSERT_NE(open(), nullptr);
    // The refusal can only be checked while no song header exists.
    if (!songHeader) {
        command(CMD_SEND_CLOCK);
        EXPECT_FALSE(checked(CMD_SEND_CLOCK));
    }
    closeWindow();
    const std::string song = writeSong("a.mid", apptest::songOfNotes(2));
    ASSERT_NE(open({song}), nullptr);
    command(CMD_SEND_CLOCK);
    EXPECT_TRUE(checked(CMD_SEND_CLOCK));
    // The mark alone would not show that the song's own flag follows the toggle, so the shared
    // field in the header is read too.
    EXPECT_EQ(loadShared(songHeader->sendClock), 1);
    command(CMD_SEND_CLOCK);
    EXPECT_EQ(loadShared(songHeader->sendClock), 0);
}

} // namespace
