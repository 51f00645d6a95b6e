// The installed program: `cmake --install` of this build with DESTDIR, moved
// to another folder afterwards (the RPATHs are relative), must run, find its
// data in share/quarn and keep its profile in $XDG_CONFIG_HOME; its desktop
// entry, metadata, manual pages and completion pass their checkers; the
// Debian package holds the same tree.
#include "song/smf_builder.h"
#include "support/child.h"
#include "support/files.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

class Installed : public ::testing::Test {
  protected:
    // One install for all the tests here: into DESTDIR with the prefix /usr,
    // then moved, so that nothing may depend on the folder it was built for.
    // The component keeps the build's install_manifest.txt as the user left it.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>("quarn-install");
        const fs::path build = fs::path(QUARN_BIN_DIR).parent_path();
        install_ = testsupport::runTool("DESTDIR=" + quoted(dir_->path() / "stage") + " " +
                                        QUARN_CMAKE + " --install " + quoted(build) +
                                        " --component quarn --prefix /usr");
        std::error_code ec;
        fs::rename(dir_->path() / "stage" / "usr", dir_->path() / "moved", ec);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        ASSERT_EQ(install_.status, 0) << install_.out << install_.err;
        ASSERT_TRUE(fs::exists(prefix() / "bin" / "quarn")) << install_.out;
    }

    static fs::path prefix() { return dir_->path() / "moved"; }
    static fs::path temp() { return dir_->path(); }

  private:
    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline testsupport::ToolRun install_;
};

TEST_F(Installed, PutsEveryFileInItsPlace) {
    const char* const files[] = {
        "bin/quarn",
        "bin/quarn-play",
        "bin/quarn-info",
        "lib/quarn/libseqtick.so",
        "lib/quarn/libquarn_platform.so",
        "lib/quarn/libquarn_devices.so",
        "share/quarn/gmsnds.tab",
        "share/quarn/quarn-help.html",
        "share/applications/org.quarn.quarn.desktop",
        "share/metainfo/org.quarn.quarn.metainfo.xml",
        "share/icons/hicolor/scalable/apps/org.quarn.quarn.svg",
        "share/icons/hicolor/48x48/apps/org.quarn.quarn.png",
        "share/man/man1/quarn.1.gz",
        "share/man/man1/quarn-play.1.gz",
        "share/man/man1/quarn-info.1.gz",
        "share/bash-completion/completions/quarn-play",
        "share/bash-completion/completions/quarn-info",
        "share/doc/quarn/changelog.gz",
        "share/doc/quarn/copyright",
    };
    for (const char* file : files)
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    // Our libraries go to lib/quarn only, never beside the programs.
    for (const auto& entry : fs::directory_iterator(prefix() / "bin"))
        EXPECT_EQ(entry.path().extension(), "") << entry.path();
}

// The README's uninstall reads the list of a real install: a staging
// install (DESTDIR) leaves it as it was.
TEST_F(Installed, AStagingInstallLeavesTheUninstallListAlone) {
    const fs::path build = fs::path(QUARN_BIN_DIR).parent_path();
    const fs::path list = build / "quarn_installed.txt";
    const bool existed = fs::exists(list);
    const std::string before = testsupport::readFile(list);
    const testsupport::ToolRun run =
        testsupport::runTool("DESTDIR=" + quoted(temp() / "again") + " " + QUARN_CMAKE +
                             " --install " + quoted(build) + " --component quarn --prefix /usr");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::exists(list), existed);
    EXPECT_EQ(testsupport::readFile(list), before);
    // The installed README names the installed commands.
    const std::string readme = testsupport::readFile(prefix() / "share/doc/quarn/README.md");
    EXPECT_NE(readme.find("quarn-play [options] SONG"), std::string::npos);
    EXPECT_EQ(readme.find("build/bin/"), std::string::npos);
}

TEST_F(Installed, TheToolsRunFromTheMovedTree) {
    // Every program says its version alike: "<name> <version>".
    const testsupport::ToolRun built =
        testsupport::runTool(quoted(fs::path(QUARN_BIN_DIR) / "quarn-play") + " --version");
    const std::string number = built.out.substr(built.out.find(' '));
    for (const char* program : {"quarn-play", "quarn-info", "quarn"}) {
        SCOPED_TRACE(program);
        const testsupport::ToolRun version = testsupport::runTool(
            "env -u LD_LIBRARY_PATH " + quoted(prefix() / "bin" / program) + " --version");
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, program + number);
    }

    smf::Track t;
    t.text(0, 0x03, "Installed").event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    ASSERT_TRUE(testsupport::writeFile(temp() / "song.mid", smf::file(0, 96, {t})));
    const testsupport::ToolRun info =
        testsupport::runTool("env -u LD_LIBRARY_PATH " + quoted(prefix() / "bin" / "quarn-info") +
                             " --summary " + quoted(temp() / "song.mid"));
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("format=0 tracks=1 division=96"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("song events=2 "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("name=\"Installed\""), std::string::npos) << info.out;
}

// The window program finds its patch names in share/quarn (it cannot start
// without them) and keeps its profile in the configuration folder, although
// the installed tree here is writable.
TEST_F(Installed, TheWindowProgramRunsAndKeepsItsProfileInTheConfigFolder) {
    // A channel of its own: no running program of the user's takes the start.
    const fs::path runtime = temp() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const char* userRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = userRuntime ? userRuntime : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Without a display it ends at once and points to the tool, not to a build tree.
    const testsupport::ToolRun headless =
        testsupport::runTool("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                             quoted(prefix() / "bin" / "quarn"));
    EXPECT_EQ(headless.status, 3) << headless.err;
    EXPECT_NE(headless.err.find("quarn-play plays songs without a window"), std::string::npos)
        << headless.err;
    EXPECT_EQ(headless.err.find("build/"), std::string::npos) << headless.err;

    smf::Track t;
    t.text(0, 0x03, "Window").event(0, {0x90, 64, 90}).event(96, {0x80, 64, 0}).end();
    const fs::path song = temp() / "window song.mid";
    ASSERT_TRUE(testsupport::writeFile(song, smf::file(0, 96, {t})));
    const fs::path config = temp() / "config";
    const fs::path profile = config / "quarn" / "quarn.ini";
    fs::create_directories(profile.parent_path());
    ASSERT_TRUE(testsupport::writeFile(
        profile, "[Config]\nMidiOutPorts=2\n[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\n"
                 "RecorderFile=" +
                     (temp() / "rec.mid").string() + "\n"));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::Child quarn;
    ASSERT_TRUE(quarn.start({(prefix() / "bin" / "quarn").string(), "--dump-windows",
                             (temp() / "tree.txt").string(), song.string()},
                            temp() / "quarn.log"));
    // The patch names key is written while the window is made, after the
    // program has taken over its stop signals.
    for (int i = 0; i < 400; ++i) {
        if (testsupport::readFile(profile).find("PatchNames=") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    quarn.signal(SIGTERM);
    EXPECT_EQ(quarn.wait(std::chrono::seconds(20)), 0)
        << testsupport::readFile(temp() / "quarn.log");
    ::unsetenv("XDG_CONFIG_HOME");
    if (savedRuntime.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);

    const std::string tree = testsupport::readFile(temp() / "tree.txt");
    EXPECT_EQ(tree.rfind("window QUARN id=0 rect=", 0), 0u) << tree;
    EXPECT_NE(tree.find("text=\"QUARN - [" + song.string() + "]\""), std::string::npos) << tree;
    EXPECT_NE(testsupport::readFile(profile).find("LastFile=" + song.string() + "\n"),
              std::string::npos)
        << testsupport::readFile(profile);
    EXPECT_FALSE(fs::exists(prefix() / "share" / "quarn" / "quarn.ini"));
    EXPECT_FALSE(fs::exists(prefix() / "bin" / "quarn.ini"));
}

// Each checker must pass the installed file without a complaint; a missing
// checker fails the test (the packages are in scripts/debian-packages.txt).
TEST_F(Installed, TheDesktopFilesPassTheirCheckers) {
    const struct {
        const char* checker;
        std::string arguments;
        const char* file;
    } checks[] = {
        {"desktop-file-validate", "", "share/applications/org.quarn.quarn.desktop"},
        {"appstreamcli", "validate --no-net --pedantic --explain",
         "share/metainfo/org.quarn.quarn.metainfo.xml"},
        {"appstream-util", "validate-strict --nonet",
         "share/metainfo/org.quarn.quarn.metainfo.xml"},
        {"mandoc", "-T lint -W warning", "share/man/man1/quarn.1.gz"},
        {"mandoc", "-T lint -W warning", "share/man/man1/quarn-play.1.gz"},
        {"mandoc", "-T lint -W warning", "share/man/man1/quarn-info.1.gz"},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(testsupport::onPath(c.checker)) << c.checker << " is not installed";
        const testsupport::ToolRun run = testsupport::runTool(
            std::string(c.checker) + " " + c.arguments + " " + quoted(prefix() / c.file));
        std::string said = run.out + run.err;
        // SingleMainWindow is of the entry format 1.5; a validator older than
        // desktop-file-utils 0.27 (Debian 12's) does not know it yet, and
        // that is all it may say.
        const std::string older = "file contains key \"SingleMainWindow\" in group";
        bool onlyOlder = false;
        if (said.find(older) != std::string::npos && said.find('\n') == said.size() - 1) {
            onlyOlder = true;
            said.clear();
        }
        if (!onlyOlder) {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
        }
        // desktop-file-validate and mandoc say nothing about a good file.
        const std::string checker = c.checker;
        if (checker == "appstreamcli") {
            EXPECT_EQ(said.find("P: "), std::string::npos) << "pedantic: " << said;
        } else if (checker == "appstream-util") {
            EXPECT_NE(said.find(": OK"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

// The song-list type is installed and named in the desktop entry: a
// database made from the installed package file gives a .sls its type.
TEST_F(Installed, ASongListFileHasItsOwnTypeNamedInTheDesktopEntry) {
    for (const char* tool : {"update-mime-database", "xdg-mime", "gio"})
        ASSERT_TRUE(testsupport::onPath(tool)) << tool << " is not installed";
    const fs::path data = temp() / "mime-data";
    fs::create_directories(data / "mime" / "packages");
    fs::copy_file(prefix() / "share/mime/packages/org.quarn.quarn.xml",
                  data / "mime/packages/org.quarn.quarn.xml");
    const testsupport::ToolRun update =
        testsupport::runTool("update-mime-database " + quoted(data / "mime"));
    ASSERT_EQ(update.status, 0) << update.out << update.err;
    ASSERT_TRUE(testsupport::writeFile(temp() / "Party.SLS", "/songs/a.mid\r\n"));
    // GNOME's branch of xdg-mime asks gio, which reads the database.
    const testsupport::ToolRun type =
        testsupport::runTool("XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME=" + quoted(data) +
                             " XDG_DATA_DIRS=" + quoted(data) +
                             ":/usr/share xdg-mime query filetype " + quoted(temp() / "Party.SLS"));
    EXPECT_EQ(type.out, "application/x-quarn-song-list\n") << type.err;
    const std::string entry =
        testsupport::readFile(prefix() / "share/applications/org.quarn.quarn.desktop");
    EXPECT_NE(entry.find(";application/x-quarn-song-list;"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nSingleMainWindow=true\n"), std::string::npos);
}

// The completion offers the tools' own options and values (it needs the
// bash-completion package's helpers).
TEST_F(Installed, TheCompletionOffersTheToolsOptionsAndValues) {
    const fs::path helpers = "/usr/share/bash-completion/bash_completion";
    ASSERT_TRUE(fs::exists(helpers)) << "bash-completion is not installed";
    // complete.sh TOOL WORD...: what the tool's completion offers for the last word.
    const std::string script = "source " + quoted(helpers) + "\nsource " +
                               quoted(prefix() / "share/bash-completion/completions") +
                               "/\"$1\"\n" + R"(COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
f=$(complete -p "$1" | sed 's/.*-F \([^ ]*\).*/\1/')
"$f" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
echo "${COMPREPLY[*]}"
)";
    ASSERT_TRUE(testsupport::writeFile(temp() / "complete.sh", script));
    // Devices from a profile without system MIDI ports: the synth and the recorder.
    const fs::path config = temp() / "complete-config";
    fs::create_directories(config / "quarn");
    ASSERT_TRUE(
        testsupport::writeFile(config / "quarn" / "quarn.ini", "[Devices]\nMidiApi=none\n"));
    const struct {
        const char* words;
        const char* offered;
    } cases[] = {
        {"quarn-play --midi-api ''", "alsa jack none\n"},
        {"quarn-play --midi-api=j", "jack\n"},
        {"quarn-play --loop-s", "--loop-song\n"},
        {"quarn-play --device ''", "0 1\n"},
        {"quarn-info --s", "--summary\n"},
    };
    for (const auto& c : cases) {
        const testsupport::ToolRun run = testsupport::runTool(
            "XDG_CONFIG_HOME=" + quoted(config) + " PATH=" + quoted(prefix() / "bin") +
            ":\"$PATH\" bash " + quoted(temp() / "complete.sh") + " " + c.words);
        EXPECT_EQ(run.out, c.offered) << c.words << "\n" << run.err;
    }
    // From a prefix of its own (as /opt/quarn): bash-completion's loader
    // finds the completion through XDG_DATA_DIRS, as the README says.
    const testsupport::ToolRun loaded = testsupport::runTool(
        "XDG_DATA_DIRS=" + quoted(prefix() / "share") + " bash -c 'source " + quoted(helpers) +
        " && __load_completion quarn-play && complete -p quarn-play'");
    EXPECT_NE(loaded.out.find("quarn-play"), std::string::npos) << loaded.err;
}

// The Debian package holds the installed tree under /usr and depends on the
// packages of the libraries its files link, the device library's too.
// cpack -G DEB of this build into `dir`; the package's path, or empty.
fs::path packInto(const fs::path& dir) {
    const fs::path build = fs::path(QUARN_BIN_DIR).parent_path();
    const testsupport::ToolRun pack =
        testsupport::runTool(std::string(QUARN_CPACK) + " -G DEB --config " +
                             quoted(build / "CPackConfig.cmake") + " -B " + quoted(dir));
    EXPECT_EQ(pack.status, 0) << pack.out << pack.err;
    // The package is made without a warning of CPack's own.
    EXPECT_EQ(pack.err.find("Warning"), std::string::npos) << pack.err;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".deb") return entry.path();
    return {};
}

TEST(DebianPackage, HoldsTheInstallAndDependsOnTheLinkedLibraries) {
    testsupport::TempDir dir("quarn-package");
    const fs::path deb = packInto(dir.path());
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(deb.filename().string().rfind("quarn_", 0), 0u) << deb;

    const std::string depends = testsupport::runTool("dpkg-deb -f " + quoted(deb) + " Depends").out;
    for (const char* package : {"libfluidsynth", "librtmidi", "libasound2", "libqt6widgets6",
                                "libstdc++6", "timgm6mb-soundfont", "qt6-qpa-plugins"})
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
    const std::string contents = testsupport::runTool("dpkg-deb -c " + quoted(deb)).out;
    for (const char* file :
         {" ./usr/bin/quarn\n", " ./usr/bin/quarn-play\n", " ./usr/lib/quarn/libquarn_devices.so\n",
          " ./usr/share/quarn/gmsnds.tab\n", " ./usr/share/applications/org.quarn.quarn.desktop\n"})
        EXPECT_NE(contents.find(file), std::string::npos) << file << contents;
}

// Two packages of one build are the same bytes (file times are the last
// commit's), and lintian finds no error and no warning in it.
TEST(DebianPackage, IsReproducibleAndLintianClean) {
    testsupport::TempDir first("quarn-package"), second("quarn-package");
    const fs::path a = packInto(first.path());
    const fs::path b = packInto(second.path());
    ASSERT_FALSE(a.empty() || b.empty());
    EXPECT_TRUE(testsupport::readBytes(a) == testsupport::readBytes(b)) << "two runs differ";
    const std::string scripts =
        testsupport::runTool("dpkg-deb -e " + quoted(a) + " " + quoted(first.path() / "control") +
                             " && ls " + quoted(first.path() / "control"))
            .out;
    EXPECT_EQ(scripts.find("postinst"), std::string::npos) << "no ldconfig for private libraries";
    if (!testsupport::onPath("lintian")) GTEST_SKIP() << "lintian is not installed";
    const testsupport::ToolRun lint = testsupport::runTool("lintian -EvIL +pedantic " + quoted(a));
    std::istringstream lines(lint.out + lint.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
}

} // namespace
