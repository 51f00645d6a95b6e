// The patch names file: where it is looked for, what counts as a line, and
// the labels built from the names.
#include "app/patch_names.h"
#include "app/win_main.h"
#include "platform/kernel/profile.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"
#include "support/files.h"
#include "support/presenters.h"
#include "trackview/patch_text.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the patch names loader against a fresh temporary program folder for each test, without a
// main window. A test writes a names file, calls load, which gives 1 on success and 0 on refusal,
// and then reads the names back one program at a time. Message boxes go to the recording
// presenter, so a refusal can be inspected.
class PatchNames : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "program");
        workDir = (dir / "program").string();
        profile = (dir / "program" / "quarn.ini").string();
    }
    // workDir is a global that outlives the fixture, so it must not keep naming this test's
    // temporary folder.
    void TearDown() override { workDir.clear(); }
    void write(const fs::path& path, const std::string& bytes) {
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(testsupport::writeFile(path, bytes));
    }
    // The names file of 128 lines "name<p>" with the given line end.
    static std::string names(const char* lineEnd, int count = 128) {
        std::string text;
        for (int p = 0; p < count; ++p)
            text += "name" + std::to_string(p) + lineEnd;
        return text;
    }
    std::string nameOf(int program) {
        // Room for 249 bytes and the terminator, which is the limit the long-name test relies on.
        char buffer[250];
        PatchName(program, buffer, sizeof buffer);
        return buffer;
    }
    std::string key() {
        char value[256] = {};
        GetPrivateProfileString("Config", "PatchNames", "", value, sizeof value, profile.c_str());
        return value;
    }
    int load() { return LoadPatchNames(profile.c_str()); }

    testsupport::TempDir dir{"quarn-patch-names"};
    std::string profile;
    RecordingPresenter boxes;
};

} // namespace

TEST_F(PatchNames, MissingFileStopsWithTheMessageAndTheKeyIsWritten) {
    // The folder holds neither a names file nor a profile, so the key read below can only have
    // been written by the load.
    EXPECT_EQ(load(), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "No Sound-Names ");
    EXPECT_EQ(boxes.boxes()[0].title, "ERROR");
    EXPECT_EQ(boxes.boxes()[0].flags, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
    EXPECT_EQ(key(), "gmsnds.tab");
    EXPECT_EQ(nameOf(0), "");
}

TEST_F(PatchNames, EmptyAndOversizedFilesAreRefusedAndTheLargestLoads) {
    struct Case {
        std::size_t size;
        int result;
    };
    // The size that loads comes last, so the name checked after the loop is from that load and not
    // left over from a refused one.
    for (Case c : {Case{0, 0}, Case{32001, 0}, Case{32000, 1}}) {
        SCOPED_TRACE(c.size);
        boxes.clear();
        std::string bytes = names("\r\n");
        // The 128 lines take 1042 bytes (786 of text and 256 of line ends). Size 0 cuts them all
        // away, while 32000 appends 30958 x's as one long extra line, which must not disturb the
        // names before it.
        bytes.resize(c.size, 'x');
        write(dir / "program" / "gmsnds.tab", bytes);
        EXPECT_EQ(load(), c.result);
        EXPECT_EQ(boxes.boxes().size(), c.result ? 0u : 1u);
    }
    EXPECT_EQ(nameOf(127), "name127");
}

TEST_F(PatchNames, LinesEndWithCrLfOrLfAndKeepTheirBlanks) {
    for (const char* lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        // The extra first line shifts the generated ones by one: program 1 gets "name0" and
        // program 127 gets "name126". That makes 128 lines, so the one appended below is the 129th
        // and belongs to no program.
        std::string bytes = " Piano  " + std::string(lineEnd) + names(lineEnd, 127);
        write(dir / "program" / "gmsnds.tab", bytes + "beyond the 128th line" + lineEnd);
        ASSERT_EQ(load(), 1);
        EXPECT_EQ(nameOf(0), " Piano  ");
        EXPECT_EQ(nameOf(1), "name0");
        EXPECT_EQ(nameOf(127), "name126");
        // Programs run from 0 to 127; a number on either side gives an empty name.
        EXPECT_EQ(nameOf(128), "");
        EXPECT_EQ(nameOf(-1), "");
    }
}

TEST_F(PatchNames, AShortFileLeavesTheOtherNamesEmpty) {
    // Three lines, the last without a line end.
    write(dir / "program" / "gmsnds.tab", "one\r\ntwo\r\nthree");
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(nameOf(0), "one");
    EXPECT_EQ(nameOf(2), "three");
    EXPECT_EQ(nameOf(3), "");
    EXPECT_EQ(nameOf(127), "");
    char label[250];
    patchLabel(127, label, sizeof label);
    // The number and group come from the program alone, so a program without a name still gets its
    // label up to the blank after the colon.
    EXPECT_STREQ(label, " 128 (P8): ");
}

TEST_F(PatchNames, AnAbsoluteNameIsUsedAsItIsAndARelativeOneInTheProgramDirectory) {
    // This file lies outside the program folder, so it is found only if the absolute path is used
    // unchanged.
    write(dir / "elsewhere.tab", names("\r\n"));
    WritePrivateProfileString("Config", "PatchNames", (dir / "elsewhere.tab").c_str(),
                              profile.c_str());
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(nameOf(5), "name5");

    fs::create_directories(dir / "program" / "sub");
    write(dir / "program" / "sub" / "mine.tab", "Mine\r\n");
    WritePrivateProfileString("Config", "PatchNames", "sub/mine.tab", profile.c_str());
    EXPECT_EQ(load(), 1);
    // The second load replaces the first one's names; otherwise program 0 would still be "name0".
    EXPECT_EQ(nameOf(0), "Mine");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PatchNames, LabelsNumberAndGroupThePrograms) {
    write(dir / "program" / "gmsnds.tab", names("\r\n"));
    ASSERT_EQ(load(), 1);
    struct Case {
        int program;
        const char* label;
    };
    // The label shows the program plus one, right-aligned in four places, then a letter for each
    // group of eight and the position in it: 8 / 8 = 1 gives B and 8 % 8 + 1 = 1, hence B1; 127
    // gives 15 and 8, hence P8.
    for (Case c : {Case{0, "   1 (A1): name0"}, Case{8, "   9 (B1): name8"},
                   Case{127, " 128 (P8): name127"}}) {
        char label[250];
        patchLabel(c.program, label, sizeof label);
        EXPECT_STREQ(label, c.label);
    }
    // The patch chooser lists them in program order.
    HWND combo = CreateWindow("combobox", "", CBS_DROPDOWN | CBS_HASSTRINGS, 0, 0, 100, 100,
                              HWND_MESSAGE, 0, nullptr);
    fillPatchCombo(combo);
    const auto items = platform::user::ListItems(combo);
    ASSERT_EQ(items.size(), 128u);
    EXPECT_EQ(items[0].text, "   1 (A1): name0");
    EXPECT_EQ(items[127].text, " 128 (P8): name127");
    DestroyWindow(combo);
    // The track view gets the same names once the program has wired it.
    connectLayers();
    char name[100];
    patchNameOf(8, name, sizeof name);
    EXPECT_STREQ(name, "name8");
}

TEST_F(PatchNames, NamesAreShownAsUtf8WhenValidElseAsLatin1AndCutWhole) {
    write(dir / "program" / "gmsnds.tab", "Fl\xc3\xbcgel\r\nFl\xfc"
                                          "gel\r\n" +
                                              std::string(300, 'a') + "\r\n");
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(nameOf(0), "Fl\xc3\xbcgel");
    // A lone FC byte is not valid UTF-8, so the line is taken as Latin-1 and comes out as the two
    // bytes C3 BC, the same as the first name.
    EXPECT_EQ(nameOf(1), "Fl\xc3\xbcgel");
    // 300 letters are cut to what nameOf's buffer of 250 holds besides the terminator.
    EXPECT_EQ(nameOf(2), std::string(249, 'a'));
    char small[4];
    PatchName(0, small, sizeof small); // "Fl" and the two bytes of one letter do not fit
    EXPECT_STREQ(small, "Fl");
    char label[20];
    patchLabel(2, label, sizeof label);
    // Of the 20 bytes one is the terminator and 11 are the prefix, which leaves 8 for the name.
    EXPECT_EQ(std::string(label), "   3 (A3): aaaaaaaa");
}
