// quarn --dump-windows FILE: the window tree is written when the main window
// closes, here by SIGTERM, which also saves the placement and the song.
#include "song/smf_builder.h"
#include "window/program_run.h"

namespace {

TEST(WindowDump, SigtermClosesTheWindowAndWritesTheTree) {
    programrun::ProgramCopy quarn;
    ASSERT_TRUE(quarn.ready());
    const auto dir = quarn.dir();
    std::ofstream(dir / "quarn.ini")
        << "[Config]\nMidiOutPorts=2\n[Options]\nAutoStart=0\n"
        << "[Devices]\nMidiApi=none\nRecorderFile=" << (dir / "rec.mid").string() << "\n";
    // The tab inside the track name is there for the escaping check below. The note lasts 96
    // ticks, one quarter at the file's division of 96.
    smf::Track t;
    t.text(0, 0x03, "Tab\there").event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    const smf::Bytes bytes = smf::file(0, 96, {t});
    std::ofstream(dir / "tab song.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    ASSERT_TRUE(quarn.start(
        {"--dump-windows", (dir / "tree.txt").string(), (dir / "tab song.mid").string()},
        {"QT_QPA_PLATFORM=offscreen"}));
    // Until the program handles SIGTERM, the signal's default action would kill it at once, with
    // no tree written and no exit status 0.
    ASSERT_TRUE(quarn.waitForSignalHandling());
    quarn.stop(SIGTERM);
    EXPECT_EQ(quarn.waitForExit(), 0);

    const std::string tree = testsupport::readFile(dir / "tree.txt");
    ASSERT_FALSE(tree.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix: the main window has to be the first entry.
    EXPECT_EQ(tree.rfind("window QUARN id=0 rect=", 0), 0u) << tree;
    EXPECT_NE(tree.find("window BUTTON id=21 rect=145,3,65,20 visible=1 text=\"Start\"\n"),
              std::string::npos)
        << tree;
    EXPECT_NE(tree.find("  item 0 \"" + (dir / "tab song.mid").string() + "\" selected\n"),
              std::string::npos)
        << tree;
    // The doubled backslash makes this look for the four characters \x09, not for a raw tab byte.
    EXPECT_NE(tree.find("Tab\\x09here"), std::string::npos) << "texts escaped as quarn-info does";
    // The profile written above had no LastFile key, so finding one shows that the program saved
    // it.
    const std::string profile = testsupport::readFile(dir / "quarn.ini");
    EXPECT_NE(profile.find("LastFile=" + (dir / "tab song.mid").string()), std::string::npos)
        << profile;
}

} // namespace
