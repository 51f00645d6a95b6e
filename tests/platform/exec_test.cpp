// WinExec: the command line's words (quotes, escapes), a real program
// started without a shell (a path with blanks included), and the failures
// it reports.
#include "platform/kernel/exec.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(CommandLine, SplitsAtBlanksAndKeepsQuotedWordsWhole) {
    const struct {
        // Quotes may open inside a word and do not end it: a"b c"d is the one word "ab cd". An
        // empty pair still makes a word, a backslash inside quotes keeps the next quote or
        // backslash literal, and an unclosed quote runs to the end of the line.
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"mixer", {"mixer"}},
        {"  /usr/bin/mixer  -a\t--b ", {"/usr/bin/mixer", "-a", "--b"}},
        {"\"/opt/my mixer/run\" x", {"/opt/my mixer/run", "x"}},
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"say \\\"hi\\\" \\\\ now\"", {"say \"hi\" \\ now"}},
        {"\"open", {"open"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.words) << c.line;
    // Quoting and then splitting must give back exactly one word, the empty one included, which
    // would vanish if it were left unquoted.
    for (const std::string word : {"/a b/c", "q\"uo\\te", "", "plain"})
        EXPECT_EQ(platform::SplitCommandLine(platform::QuoteWord(word)),
                  std::vector<std::string>{word});
}

TEST(WinExec, StartsAProgramWhosePathHasBlanks) {
    testsupport::TempDir dir("quarn-exec");
    const fs::path folder = dir / "my programs";
    fs::create_directories(folder);
    const fs::path program = folder / "my touch";
    // The copy keeps the permissions of the original, so it can be executed.
    fs::copy_file("/usr/bin/touch", program);
    const fs::path made = dir / "made by the program";
    const std::string line =
        platform::QuoteWord(program.string()) + " " + platform::QuoteWord(made.string());
    // WinExec reports success as a value above 31; smaller ones are errors.
    EXPECT_GT(WinExec(line.c_str(), 1), 31u) << platform::LastExecError();
    EXPECT_TRUE(platform::LastExecError().empty());
    // The program runs on its own after WinExec returns, so its file is awaited for up to 5 s (200
    // times 25 ms).
    for (int i = 0; i < 200 && !fs::exists(made); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fs::exists(made));
}

TEST(WinExec, ReportsWhatCannotBeStarted) {
    testsupport::TempDir dir("quarn-exec");
    const fs::path text = dir / "notes.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is tried; it is created without execute permission.
    std::ofstream(text) << "not a program\n";
    const struct {
        std::string line;
        // 2 where no program is found, the empty line included, and 5 where the file exists but
        // cannot be run.
        UINT result;
    } cases[] = {
        {"", 2},
        {(dir / "missing").string(), 2},
        {"quarn-no-such-program-anywhere", 2},
        {platform::QuoteWord(text.string()), 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinExec(c.line.c_str(), 1), c.result) << c.line;
        EXPECT_FALSE(platform::LastExecError().empty()) << c.line;
    }
}

} // namespace
