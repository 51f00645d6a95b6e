// Devices that fail: one that does not open, or goes away while the window
// plays, counts as not selected, and the window says so.
#include "app/main_window_fixture.h"
#include "support/small_disk.h"
#include "transport/ports.h"

#include <chrono>
#include <thread>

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
                                           FailedOpenCase{"3", "  Port: 1, ", "\t O\t"}),
                         [](const ::testing::TestParamInfo<FailedOpenCase>& p) {
                             return std::string("Selected") + p.param.stored;
                         });

} // namespace

namespace {

using apptest::MainWindowTest;

// The recorder, writing to `file`, as the one device selected (no system
// ports); its device number, or -1.
class RecorderWindowTest : public MainWindowTest {
  protected:
    int selectRecorderOnly(const std::string& file) {
        writeProfile("Devices", "MidiApi", "none");
        writeProfile("Devices", "RecorderFile", file);
        configureDevices();
        for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
            MIDIOUTCAPS caps{};
            midiOutGetDevCaps(i, &caps, sizeof caps);
            if (std::string(caps.szPname) != "MIDI Recorder") continue;
            writeProfile("Config", "MidiOutPorts", std::to_string(1 << i));
            return static_cast<int>(i);
        }
        return -1;
    }
};

// Every start and every Set of the port dialog opens the recorder again: each
// time a new file, the earlier recordings kept, and the port chooser names
// the file the recording goes to.
TEST_F(RecorderWindowTest, TheRecorderNeverReplacesARecording) {
    const int recorder = selectRecorderOnly((dir_ / "take.mid").string());
    ASSERT_GE(recorder, 0);
    testsupport::writeFile(dir_ / "take.mid", "an earlier recording");
    const std::string song = writeSong("a.mid", apptest::songOfNotes(2));
    ASSERT_NE(open({song}), nullptr);
    const std::string item = " " + std::to_string(recorder) + ": MIDI Recorder -> take-2.mid";
    EXPECT_EQ(listTexts(portCombo).at(2), item);
    closeWindow();
    ASSERT_NE(open({song}), nullptr);
    closeWindow();
    EXPECT_EQ(testsupport::readFile(dir_ / "take.mid"), "an earlier recording");
    EXPECT_TRUE(apptest::fs::exists(dir_ / "take-2.mid"));
    EXPECT_TRUE(apptest::fs::exists(dir_ / "take-3.mid"));
}

} // namespace

namespace {

using apptest::MainWindowTest;

// A device that goes away while the window plays: the user is told once,
// the port chooser and the rows show it closed, and the song plays on
// through the other device; with none left, playing stops.
TEST_F(MainWindowTest, ADeviceThatGoesAwayWhilePlayingIsDroppedAndTold) {
    for (bool both : {false, true}) {
        SCOPED_TRACE(both);
        platform::UseTestMidiDevices({{"dev0"}, {"dev1"}});
        writeProfile("Config", "MidiOutPorts", "3");
        ASSERT_NE(open({writeSong("long.mid", apptest::songOfNotes(40))}), nullptr);
        platform::user::UserClickButton(startButton);
        run(500);
        boxes_.clear();
        if (both) platform::LoseTestMidiDevice(0);
        platform::LoseTestMidiDevice(1);
        run(600);
        log_.clear();
        run(2000);
        ASSERT_EQ(boxes_.boxes().size(), 1u) << "told once";
        const std::string& told = boxes_.boxes()[0].text;
        EXPECT_NE(told.find("Port 1: dev1 has gone away."), std::string::npos) << told;
        if (both) {
            EXPECT_NE(told.find("No port is left: playing stops."), std::string::npos) << told;
            EXPECT_EQ(textOf(startButton), "Start");
            EXPECT_EQ(textOf(portCombo), "  Port: None");
            EXPECT_NE(listTexts(trackList).at(1).find("\t M\t"), std::string::npos);
        } else {
            EXPECT_EQ(textOf(portCombo), "  Port: 0, ");
            EXPECT_EQ(textOf(startButton), "Stop") << "plays on";
            const auto notes = log_.withStatus(0x90);
            EXPECT_FALSE(notes.empty());
            for (const apptest::SentMessage& m : notes)
                EXPECT_EQ(m.device, 0u) << "nothing more goes to the lost device";
        }
        closeWindow();
    }
}

} // namespace

namespace {

using apptest::MainWindowTest;

// The disk the recorder writes to fills while the window plays: the user is
// told once, in the device-lost message, which file could not be written
// and why; the recorder is dropped like any device that went away.
TEST_F(RecorderWindowTest, AFullDiskUnderTheRecorderIsToldWithTheFileAndTheReason) {
    testsupport::SmallDisk disk(dir_ / "disk", 16 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    const std::string recording = (disk / "take.mid").string();
    const int recorder = selectRecorderOnly(recording);
    ASSERT_GE(recorder, 0);
    // A minute of a note every millisecond: far more than 16 KiB of
    // recording. The song plays on while the writer, on its own thread and
    // the real clock, meets the full disk.
    ASSERT_NE(open({writeSong("dense.mid", smf::denseNotes(60000))}), nullptr);
    const std::size_t failedBefore = platform::MidiOutWriteFailures().size();
    boxes_.clear();
    platform::user::UserClickButton(startButton);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (DWORD played = 0; platform::MidiOutWriteFailures().size() == failedBefore &&
                           played < 50000 && std::chrono::steady_clock::now() < deadline;
         played += 20) {
        run(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(platform::MidiOutWriteFailures().size(), failedBefore) << "the disk did not fill";
    run(1000);
    ASSERT_EQ(boxes_.boxes().size(), 1u) << "told once";
    const std::string& told = boxes_.boxes()[0].text;
    EXPECT_NE(told.find("Port " + std::to_string(recorder) + ": MIDI Recorder has gone away.\n" +
                        "recorder: writing " + recording + " failed: No space left on device\n"),
              std::string::npos)
        << told;
    run(2000);
    EXPECT_EQ(boxes_.boxes().size(), 1u) << "told once";
}

} // namespace
