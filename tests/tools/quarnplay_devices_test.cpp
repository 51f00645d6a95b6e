// quarn-play beside a platform library whose device library is missing or
// unusable: one line on stderr says so, the recorder alone is listed and
// records, and a render, having no synth, fails.
#include "song/smf_builder.h"
#include "support/files.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

using testsupport::readFile;
using testsupport::ToolRun;

// Runs a copy of the player in a temporary folder, so that a test can leave out or spoil the
// device library beside it without touching the build's own files.
class QuarnPlayDevicesTest : public testing::Test {
  protected:
    void SetUp() override {
        // libquarn_devices.so is left out on purpose: a test that adds nothing runs with the
        // library missing.
        for (const char* file : {"quarn-play", "libquarn_platform.so", "libseqtick.so"})
            fs::copy_file(fs::path(QUARN_BIN_DIR) / file, dir_ / file);
    }

    ToolRun quarnPlay(const std::string& args) {
        return testsupport::runTool((dir_ / "quarn-play").string() + " " + args);
    }

    testsupport::TempDir dir_{"quarn-devices-test"};
};

// Only the start of the notice; what follows it is not compared, so the cases may each give their
// own reason.
const char* const kNotice = "MIDI: no built-in synth and no system MIDI ports: ";

struct Case {
    const char* name;
    // Gets the path where the player's device library would be, and puts there what the case
    // needs, or nothing.
    std::function<void(const fs::path& library)> make;
};

const Case kCases[] = {
    {"missing", [](const fs::path&) {}},
    {"not a library",
     [](const fs::path& library) { testsupport::writeFile(library, "not ELF\n"); }},
    {"without the entry points",
     [](const fs::path& library) {
         // A real shared library, so this case gets past the file format and fails on what the
         // library lacks.
         fs::copy_file(fs::path(QUARN_BIN_DIR) / "libseqtick.so", library);
     }},
};

TEST_F(QuarnPlayDevicesTest, WithoutTheDeviceLibraryOnlyTheRecorderIsListed) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the case before; copy_file would throw if its target were still
        // there. Removing a file that does not exist is no error.
        fs::remove(dir_ / "libquarn_devices.so");
        c.make(dir_ / "libquarn_devices.so");
        ToolRun run = quarnPlay("--list-devices");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "profile: " + (dir_ / "quarn.ini").string() +
                               " (not found: defaults)\n0: MIDI Recorder\n");
        // rfind from position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(run.err.rfind(kNotice, 0), 0u) << run.err;
        // The first line end is the last character, so there is exactly one line. An empty text
        // would pass too, as both sides are then npos, but the check above rules it out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST_F(QuarnPlayDevicesTest, WithoutTheDeviceLibraryTheRecorderStillRecords) {
    smf::Track t;
    // One note, key 60 at velocity 100, held for 96 ticks, which is one quarter.
    t.tempo(0, 500000).event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    smf::Bytes song = smf::file(0, 96, {t});
    testsupport::writeFile(dir_ / "song.mid", song);
    ToolRun run = quarnPlay("--virtual --device 0 --record " + (dir_ / "rec.mid").string() + " " +
                            (dir_ / "song.mid").string());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string recorded = readFile(dir_ / "rec.mid");
    // A MIDI file's header chunk alone takes 14 bytes: 4 of name, 4 of length and 6 of data.
    ASSERT_GE(recorded.size(), 14u);
    EXPECT_EQ(recorded.substr(0, 4), "MThd");
    // The note-on of the song as raw bytes: 0x3c is key 60 and 0x64 is velocity 100.
    EXPECT_NE(recorded.find("\x90\x3c\x64"), std::string::npos);
}

// Device 0 is the recorder then: a render must not record into it and
// claim a WAV file.
TEST_F(QuarnPlayDevicesTest, WithoutTheSynthARenderFailsAndWritesNothing) {
    smf::Track t;
    t.tempo(0, 500000).event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    testsupport::writeFile(dir_ / "song.mid", smf::file(0, 96, {t}));
    ToolRun run =
        quarnPlay("--render " + (dir_ / "out.wav").string() + " " + (dir_ / "song.mid").string());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("quarn-play: --render needs the built-in synth, which is not "
                           "available; give it a SoundFont with --soundfont FILE\n"),
              std::string::npos)
        << run.err;
    // Not even an empty or partial WAV may be left behind by the failed render.
    EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
}

} // namespace
