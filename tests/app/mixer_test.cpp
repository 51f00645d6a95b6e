// Mixer App on the main window's dispatch: the first use browses for a
// program (executables only), keeps it quoted and starts it without a
// shell; a kept one starts at once; one that cannot start is told, with the
// offer to choose another.
#include "app/main_window_fixture.h"
#include "platform/kernel/exec.h"
#include "platform/user/common_dialog.h"
#include "support/presenters.h"

#include <chrono>
#include <thread>

namespace {

using apptest::MainWindowTest;
namespace fs = std::filesystem;

class MixerTest : public MainWindowTest {
  protected:
    // A program in a folder with a blank in its name that leaves `mark`
    // beside itself when it runs.
    std::string makeMixer(const std::string& mark) {
        const fs::path folder = dir_ / "my tools";
        fs::create_directories(folder);
        const fs::path program = folder / ("mixer " + mark);
        std::ofstream(program) << "#!/bin/sh\necho ran > \"$(dirname \"$0\")/" << mark << "\"\n";
        fs::permissions(program, fs::perms::owner_all);
        return program.string();
    }
    bool ran(const std::string& mark) {
        const fs::path made = dir_ / "my tools" / mark;
        for (int i = 0; i < 200 && !fs::exists(made); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return fs::exists(made);
    }
    void mixerCommand() {
        SendMessage(mainWindow, WM_COMMAND, CMD_MIXER_APP, 0);
        pump();
    }
    platform::user::ScriptedFileDialogs dialogs_;
};

TEST_F(MixerTest, TheFirstUseBrowsesKeepsTheProgramQuotedAndStartsIt) {
    const std::string mixer = makeMixer("first");
    ASSERT_NE(open(), nullptr);
    dialogs_.answer({mixer});
    mixerCommand();
    ASSERT_EQ(dialogs_.requests().size(), 1u);
    const auto& request = dialogs_.requests()[0];
    EXPECT_EQ(request.title, "Browse for Mixer Application.");
    EXPECT_TRUE(request.executables);
    EXPECT_FALSE(request.multiple);
    EXPECT_EQ(request.filters, std::vector<std::string>{"Mixer Application  (programs)"});
    // Kept quoted (the profile reads a quoted value without its quotes).
    EXPECT_NE(testsupport::readFile(profilePath).find("MixerApp=" + platform::QuoteWord(mixer)),
              std::string::npos);
    EXPECT_TRUE(ran("first"));
    EXPECT_TRUE(boxes_.boxes().empty());

    // Kept: the next time it starts without asking.
    fs::remove(dir_ / "my tools" / "first");
    mixerCommand();
    EXPECT_EQ(dialogs_.requests().size(), 1u);
    EXPECT_TRUE(ran("first"));
}

TEST_F(MixerTest, AMixerThatFailsIsToldAndAnotherCanBeChosen) {
    writeProfile("Config", "MixerApp", "\"/nowhere/old mixer\"");
    const std::string mixer = makeMixer("second");
    ASSERT_NE(open(), nullptr);
    boxes_.scriptAnswer(IDYES);
    dialogs_.answer({mixer});
    mixerCommand();
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].title, "Mixer App");
    EXPECT_NE(boxes_.boxes()[0].text.find("/nowhere/old mixer"), std::string::npos);
    EXPECT_EQ(boxes_.boxes()[0].flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(readProfile("Config", "MixerApp"), mixer);
    EXPECT_TRUE(ran("second"));
}

// The chooser opens where mixers are: beside the one chosen last, else in
// the system's program folder (never in the song's folder).
TEST_F(MixerTest, TheChooserOpensInTheLastMixersFolderElseTheProgramFolder) {
    const fs::path tools = dir_ / "my tools";
    fs::create_directories(tools);
    std::ofstream(tools / "not runnable") << "no program\n"; // kept, but it cannot start
    struct Case {
        std::string kept;
        std::string folder;
    } cases[] = {{"", "/usr/bin"},
                 {"\"/nowhere/old mixer\"", "/usr/bin"},
                 {(tools / "not runnable").string(), tools.string()}};
    ASSERT_NE(open(), nullptr);
    for (const Case& c : cases) {
        writeProfile("Config", "MixerApp", c.kept);
        boxes_.scriptAnswer(IDYES);
        dialogs_.cancel();
        const std::size_t before = dialogs_.requests().size();
        mixerCommand();
        ASSERT_EQ(dialogs_.requests().size(), before + 1) << c.kept;
        EXPECT_EQ(dialogs_.requests().back().initialDir, c.folder) << c.kept;
    }
}

TEST_F(MixerTest, NoToTheOfferOrACancelledDialogChangesNothing) {
    writeProfile("Config", "MixerApp", "/nowhere/mixer");
    ASSERT_NE(open(), nullptr);
    boxes_.scriptAnswer(IDNO);
    mixerCommand();
    EXPECT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_TRUE(dialogs_.requests().empty());
    EXPECT_EQ(readProfile("Config", "MixerApp"), "/nowhere/mixer");

    writeProfile("Config", "MixerApp", "");
    dialogs_.cancel();
    mixerCommand();
    EXPECT_EQ(dialogs_.requests().size(), 1u);
    EXPECT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(readProfile("Config", "MixerApp"), "");
}

} // namespace
