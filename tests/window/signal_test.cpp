// A stop signal while a message box or a modal dialog of the program is on
// screen (Xvfb): the box or dialog ends as by Cancel, the window closes as
// at the end of a session (the window dump and the last song are written)
// and the process ends.
#include "song/smf_builder.h"
#include "support/tool.h"
#include "window/program_run.h"

namespace {

struct ModalCase {
    const char* name;
    const char* config;   // the [Config] lines of the profile
    const char* songFile; // what the command line's song holds
    const char* shown;    // the title of the box or dialog waited for
    bool songSaved;       // the song loads once the modal loop is over
};

class SignalInModalLoop : public ::testing::TestWithParam<ModalCase> {};

TEST_P(SignalInModalLoop, EndsTheLoopAndTheProgram) {
    std::string why;
    const std::string display = programrun::testDisplay(&why);
    if (display.empty()) GTEST_SKIP() << why;
    const ModalCase& c = GetParam();
    programrun::ProgramCopy quarn;
    ASSERT_TRUE(quarn.ready());
    const auto dir = quarn.dir();
    std::ofstream(dir / "quarn.ini")
        << "[Config]\n"
        << c.config << "[Options]\nAutoStart=0\n"
        << "[Devices]\nMidiApi=none\nRecorderFile=" << (dir / "rec.mid").string() << "\n";
    const std::string song = (dir / "song.mid").string();
    if (c.songFile) {
        std::ofstream(song, std::ios::binary) << c.songFile;
    } else {
        smf::Track t;
        t.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
        const smf::Bytes bytes = smf::file(0, 96, {t});
        std::ofstream(song, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(quarn.start({"--dump-windows", (dir / "tree.txt").string(), song},
                            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}));
    const std::string shown =
        testsupport::runTool("DISPLAY=" + display +
                             " timeout 20 xdotool search --sync --onlyvisible --name '^" + c.shown +
                             "$' | head -1")
            .out;
    ASSERT_FALSE(shown.empty()) << c.shown << " did not appear";
    quarn.stop(SIGTERM);
    EXPECT_EQ(quarn.waitForExit(), 0) << "the process ends on the first signal";
    EXPECT_NE(testsupport::readFile(dir / "tree.txt").find("window QUARN"), std::string::npos)
        << "the window closed as at the end of a session";
    const std::string profile = testsupport::readFile(dir / "quarn.ini");
    EXPECT_EQ(profile.find("LastFile=" + song) != std::string::npos, c.songSaved) << profile;
}

INSTANTIATE_TEST_SUITE_P(
    Loops, SignalInModalLoop,
    ::testing::Values(ModalCase{"MessageBox", "MidiOutPorts=0\n", "not a song", "ERROR", false},
                      ModalCase{"PortDialog", "", nullptr, "MIDI Port Selection", true}),
    [](const ::testing::TestParamInfo<ModalCase>& p) { return std::string(p.param.name); });

} // namespace
