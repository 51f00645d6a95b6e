// Running the program quarn itself: a copy in a folder of the test's own
// (so its profile there is the test's), started with a chosen display.
#pragma once

#include "song/smf_builder.h"
#include "support/files.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace programrun {

namespace fs = std::filesystem;

inline bool haveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The X display of the window tests (QUARN_TEST_DISPLAY, an Xvfb), or
// empty with the reason to skip in `why`: no display, or no xdotool and
// ImageMagick to drive and look at it.
inline std::string testDisplay(std::string* why) {
    const char* display = std::getenv("QUARN_TEST_DISPLAY");
    if (!display || !*display) {
        *why = "no X display: scripts/test.sh starts Xvfb and sets QUARN_TEST_DISPLAY";
        return "";
    }
    if (!haveCommand("xdotool") || !haveCommand("import") || !haveCommand("convert")) {
        *why = "xdotool and ImageMagick are needed (scripts/debian-test-packages.txt)";
        return "";
    }
    return display;
}

// The index of the recorder among the devices, as quarn-play lists them.
inline int recorderDevice() {
    const std::string list =
        testsupport::runTool(std::string(QUARN_BIN_DIR) + "/quarn-play --list-devices").out;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("MIDI Recorder") != std::string::npos) return std::atoi(line.c_str());
    return -1;
}

// Checks `done` every 100 ms until it holds; false after `seconds`. Tests
// that drive a real window wait for what they expect this way, never for a
// fixed time, so a busy machine only makes them slower.
inline bool waitFor(const std::function<bool()>& done, int seconds = 20) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// A song of a tempo track (120 beats a minute) and a melody track named
// `name`: 32 notes of half a beat at 96 ticks a beat, after a program change.
inline smf::Bytes melodySong(const char* name) {
    smf::Track conductor;
    conductor.tempo(0, 500000).end();
    smf::Track melody;
    melody.text(0, 0x03, name).event(0, {0xC0, 0});
    for (int i = 0; i < 32; ++i)
        melody.event(0, {0x90, static_cast<std::uint8_t>(60 + i % 12), 100})
            .event(48, {0x80, static_cast<std::uint8_t>(60 + i % 12), 0});
    melody.end();
    return smf::file(1, 96, {conductor, melody});
}

// A window's place and size on the screen.
struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
};

// An X display driven by xdotool.
class XDisplay {
  public:
    explicit XDisplay(std::string name = {}) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Runs `command` with DISPLAY set; its standard output.
    std::string x(const std::string& command) const {
        return testsupport::runTool("DISPLAY=" + name_ + " " + command).out;
    }
    // The id of the first visible window whose name matches `pattern`,
    // waiting up to `seconds`; empty when none appeared.
    std::string windowNamed(const std::string& pattern, int seconds = 20) const {
        return firstLine(x("timeout " + std::to_string(seconds) +
                           " xdotool search --sync --onlyvisible --name '" + pattern + "'"));
    }
    Geometry geometry(const std::string& window) const {
        Geometry g;
        std::istringstream lines(x("xdotool getwindowgeometry --shell " + window));
        for (std::string line; std::getline(lines, line);) {
            std::sscanf(line.c_str(), "X=%d", &g.x);
            std::sscanf(line.c_str(), "Y=%d", &g.y);
            std::sscanf(line.c_str(), "WIDTH=%d", &g.width);
            std::sscanf(line.c_str(), "HEIGHT=%d", &g.height);
        }
        return g;
    }
    // How many windows of process `pid` are visible (its main window, the
    // splash, an open menu, a dialog).
    int visibleWindowsOf(pid_t pid) const {
        const std::string ids = x("xdotool search --onlyvisible --pid " + std::to_string(pid));
        int count = 0;
        for (char c : ids)
            count += c == '\n';
        return count;
    }
    // Presses `menuKey` (alt+h) and, once the menu has opened, `itemKey`,
    // until a window named `pattern` shows (three tries); its id or empty.
    std::string pickMenuItem(pid_t pid, const std::string& menuKey, const std::string& itemKey,
                             const std::string& pattern) const {
        const int before = visibleWindowsOf(pid);
        for (int attempt = 0; attempt < 3; ++attempt) {
            x("xdotool key " + menuKey);
            if (waitFor([&] { return visibleWindowsOf(pid) > before; }, 10)) {
                x("xdotool key " + itemKey);
                const std::string id = windowNamed(pattern, 10);
                if (!id.empty()) return id;
            }
            x("xdotool key Escape");
        }
        return {};
    }

    // Presses `keys` until a window named `pattern` shows (three tries: a
    // key sent before the window had the keyboard is lost); its id or empty.
    std::string pressForWindow(const std::string& keys, const std::string& pattern) const {
        for (int attempt = 0; attempt < 3; ++attempt) {
            x("xdotool key " + keys);
            const std::string id = windowNamed(pattern, 10);
            if (!id.empty()) return id;
        }
        return {};
    }

    static std::string firstLine(const std::string& text) {
        return text.substr(0, text.find('\n'));
    }

  private:
    std::string name_;
};

class ProgramCopy {
  public:
    // Copies build/bin/quarn into a new folder, with the libraries, the
    // patch names and the help beside it.
    ProgramCopy() {
        const fs::path bin = QUARN_BIN_DIR;
        std::error_code ec;
        fs::copy_file(bin / "quarn", dir() / "quarn", ec);
        for (const auto& entry : fs::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".so") != std::string::npos || name == "gmsnds.tab" ||
                name == "quarn-help.html")
                fs::create_symlink(entry.path(), dir() / name, ec);
        }
    }
    ~ProgramCopy() { stop(SIGKILL); }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    const fs::path& dir() const { return dir_.path(); }
    pid_t pid() const { return pid_; }
    // Waits until the program shows its main window alone: the splash has
    // gone, no menu or dialog is open.
    bool waitForMainWindowAlone(const XDisplay& display, int seconds = 20) const {
        return waitFor([&] { return display.visibleWindowsOf(pid_) == 1; }, seconds);
    }
    bool ready() const { return fs::exists(dir() / "quarn"); }

    // Starts the copy with `args`; `env` entries replace the ones of the same
    // name. The copy's channel for later starts (XDG_RUNTIME_DIR) and its
    // WIN.INI (XDG_CONFIG_HOME) are in its own folder unless `env` names
    // them: a running program of the user's is never handed the test's
    // songs, and the user's WIN.INI is left alone.
    bool start(const std::vector<std::string>& args, std::vector<std::string> env) {
        const std::pair<const char*, const char*> own[] = {{"XDG_RUNTIME_DIR", "run"},
                                                           {"XDG_CONFIG_HOME", "config"}};
        for (const auto& [name, folderName] : own) {
            const std::string prefix = std::string(name) + "=";
            bool given = false;
            for (const std::string& var : env)
                given = given || var.rfind(prefix, 0) == 0;
            if (given) continue;
            const fs::path folder = dir() / folderName;
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
            env.push_back(prefix + folder.string());
        }
        // The desktop's list of recent files is the test's own.
        bool dataGiven = false;
        for (const std::string& var : env)
            dataGiven = dataGiven || var.rfind("XDG_DATA_HOME=", 0) == 0;
        if (!dataGiven) env.push_back("XDG_DATA_HOME=" + (dir() / "data").string());
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            bool replaced = false;
            for (const std::string& mine : env)
                replaced = replaced || var.rfind(mine.substr(0, mine.find('=') + 1), 0) == 0;
            if (!replaced) vars.push_back(var);
        }
        vars.insert(vars.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (std::string& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        const std::string program = (dir() / "quarn").string();
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0;
    }

    // True once the program blocks its stop signals (it then takes SIGTERM
    // as the end of the session); false after 20 s or when it ended.
    bool waitForSignalHandling() {
        for (int i = 0; i < 400 && pid_ > 0; ++i) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigBlk:", 0) == 0) {
                    const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
                    if (mask & (1ull << (SIGTERM - 1))) return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void stop(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
        if (sig == SIGKILL && pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // The exit status once the program ended, or -1 after 20 s.
    int waitForExit() { return waitForExitWithin(200); }
    // The same, waiting at most `tenths` tenths of a second (0: only
    // whether it has ended).
    int waitForExitWithin(int tenths) {
        for (int i = 0; i <= tenths && pid_ > 0; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

  private:
    testsupport::TempDir dir_{"quarn-program"};
    pid_t pid_ = -1;
};

} // namespace programrun
