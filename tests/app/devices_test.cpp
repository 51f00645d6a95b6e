// Devices that fail: one that does not open, or goes away while the window
// plays, counts as not selected, and the window says so.
#include "main_window_fixture.h"
#include "transport/ports.h"

namespace {

using apptest::MainWindowTest;

struct FailedOpenCase {
    const char* stored;
    const char* summary;
    const char* row; // the port column of the song's rows
};

class FailedOpen : public MainWindowTest, public ::testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FailedOpen, TheSummariesAndRowsShowOnlyTheDevicesThatPlay) {
    platform::UseTestMidiDevices({{"Built-in Synth", true}, {"dev1"}});
    writeProfile("Config", "MidiOutPorts", GetParam().stored);
    const std::string song = writeSong("a.mid", apptest::songOfNotes(2));
    ASSERT_NE(open({song}), nullptr);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text,
              "opening Port 0: Built-in Synth\nthe device could not be started");
    EXPECT_EQ(textOf(portCombo), GetParam().summary);
    for (const std::string& row : listTexts(trackList))
        EXPECT_NE(row.find(GetParam().row), std::string::npos) << row;
    platform::user::UserClickListRow(trackList, 1);
    SendMessage(mainWindow, WM_COMMAND, ID_TRACK_LIST,
                MAKELPARAM(LOWORD(reinterpret_cast<std::uintptr_t>(trackList)), LBN_SELCHANGE));
    EXPECT_EQ(textOf(portCombo), GetParam().summary) << "the track's own summary";
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedOpen,
                         ::testing::Values(FailedOpenCase{"1", "  Port: None", "\t M\t"},
                                           FailedOpenCase{"3", "  Port: 1, ", "\t O\t"}));

} // namespace
