// Where the program keeps its profile: beside the executable while that
// folder is writable, else in the user's configuration folder.
#include "platform/kernel/profile.h"
#include "platform/kernel/program_dir.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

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
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    EXPECT_EQ(platform::ProgramProfilePath(program.string()),
              (dir / "config" / "quarn" / "quarn.ini").string());
    if (previous)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ::chmod(program.c_str(), 0755);
}

} // namespace
