// The program directory (beside the executable, or the data folder of an
// installed program) and where the program keeps its profile: beside the
// executable while that folder is writable, else in the user's
// configuration folder, made when missing.
#include "platform/kernel/profile.h"
#include "platform/kernel/program_dir.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets XDG_CONFIG_HOME for one test and puts the previous value back.
class ConfigHome {
  public:
    explicit ConfigHome(const fs::path& dir) {
        if (const char* previous = std::getenv("XDG_CONFIG_HOME")) saved_ = previous;
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome() {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

  private:
    std::optional<std::string> saved_;
};

TEST(ProgramDir, TheProgramDirectoryHoldsTheRunningExecutable) {
    const std::string dir = platform::ProgramDirectory();
    EXPECT_TRUE(fs::exists(fs::path(dir) / "tests_platform")) << dir;
}

TEST(ProgramDir, AWritableProgramDirectoryHoldsTheProfile) {
    testsupport::TempDir dir("quarn-program-dir");
    EXPECT_EQ(platform::ProgramProfilePath(dir.path().string()),
              (dir.path() / "quarn.ini").string());
    EXPECT_EQ(platform::ProgramProfilePath("/"), "/quarn.ini") << "no double slash";
}

// Wherever the program folder cannot be written, the user's profile folder
// is made, so that the first write has a place to go.
TEST(ProgramDir, TheUsersProfileFolderIsMadeWhenMissing) {
    testsupport::TempDir dir("quarn-program-dir");
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    const std::string profile = platform::ProgramProfilePath((dir / "gone").string());
    EXPECT_EQ(profile, (dir / "config" / "quarn" / "quarn.ini").string());
    EXPECT_TRUE(fs::is_directory(dir / "config" / "quarn"));
    EXPECT_TRUE(WritePrivateProfileString("Config", "Delay", "3", profile.c_str()));
    if (previous)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ProgramDir, AReadOnlyProgramDirectoryMeansTheUsersConfigFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write to any folder; run as a user";
    testsupport::TempDir dir("quarn-program-dir");
    const fs::path program = dir / "bin";
    fs::create_directory(program);
    ::chmod(program.c_str(), 0555);
    {
        ConfigHome home(dir / "config");
        EXPECT_EQ(platform::ProgramProfilePath(program.string()),
                  (dir / "config" / "quarn" / "quarn.ini").string());
    }
    ::chmod(program.c_str(), 0755);
}

TEST(ProgramDir, AnInstalledProgramsDirectoryIsItsDataFolder) {
    testsupport::TempDir dir("quarn-program-dir");
    fs::create_directories(dir / "usr" / "bin");
    fs::create_directories(dir / "usr" / "share" / "quarn");
    fs::create_directories(dir / "build" / "bin");
    fs::create_directories(dir / "tool");
    const std::string root = dir.path().string();
    const struct {
        std::string executable;
        std::string expected;
    } cases[] = {
        {root + "/usr/bin/quarn", root + "/usr/share/quarn"},
        // A build tree has no share/quarn beside its bin folder.
        {root + "/build/bin/quarn", root + "/build/bin"},
        {root + "/tool/quarn", root + "/tool"},
        {"/quarn", "/"},
        {"quarn", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ProgramDirectoryOf(c.executable), c.expected) << c.executable;
}

TEST(ProgramDir, AnInstalledProgramKeepsItsProfileInTheConfigFolderEvenWhenItCouldWrite) {
    testsupport::TempDir dir("quarn-program-dir");
    const fs::path data = dir / "local" / "share" / "quarn";
    fs::create_directories(data);
    fs::create_directories(dir / "myshare" / "quarn");
    ConfigHome home(dir / "config");
    const std::string expected = (dir / "config" / "quarn" / "quarn.ini").string();
    EXPECT_EQ(platform::ProgramProfilePath(data.string()), expected);
    EXPECT_EQ(platform::ProgramProfilePath(data.string() + "/"), expected);
    // Only a folder named share/quarn is an installed one.
    EXPECT_EQ(platform::ProgramProfilePath((dir / "myshare" / "quarn").string()),
              (dir / "myshare" / "quarn" / "quarn.ini").string());
}

// WIN.INI's WDir: written at the first start, kept while it names this
// program's directory (by any spelling, an installed data folder too), and
// replaced when it names no program, another copy of it, or a folder that
// is not the program directory.
TEST(ProgramDir, TheFirstStartWritesWDirAndAWrongOneIsReplaced) {
    testsupport::TempDir dir("quarn-program-dir");
    ConfigHome home(dir / "config");
    const std::string program = platform::ProgramDirectory();
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    const std::string name = executable.filename().string();
    fs::create_directories(dir / "other");
    std::ofstream(dir / "other" / name) << "another copy";
    fs::create_directories(dir / "usr" / "bin");
    fs::create_directories(dir / "usr" / "share" / "quarn");
    fs::create_symlink(executable, dir / "usr" / "bin" / name);
    const std::string installed = (dir / "usr" / "share" / "quarn").string();
    struct Case {
        std::optional<std::string> stored;
        std::string found;
    };
    const Case cases[] = {
        {std::nullopt, program},
        {(dir / "empty").string(), program},
        {(dir / "other").string(), program},
        {(dir / "usr" / "bin").string(), program}, // its data folder is the program directory
        {"relative/dir", program},
        {program + "/", program + "/"},
        {installed, installed},
    };
    const fs::path winIni = dir / "config" / "quarn" / "win.ini";
    for (const Case& c : cases) {
        fs::remove(winIni);
        if (c.stored) {
            ASSERT_TRUE(WriteProfileString("RurIzevid", "WDir", c.stored->c_str()));
        }
        EXPECT_EQ(platform::FindProgramDirectory(), c.found) << c.stored.value_or("(none)");
        char stored[4096] = {};
        GetProfileString("RurIzevid", "WDir", "", stored, sizeof stored);
        EXPECT_EQ(stored, c.found) << c.stored.value_or("(none)");
    }
}

} // namespace
