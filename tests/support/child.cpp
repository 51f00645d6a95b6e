/*
 * Spawns a program as leader of its own process group and tracks it by pid_ until it is reaped.
 * start sets pid_, the signal calls use it, and wait and stop poll for the end, then zero it. Zero
 * means no child: signals and stop then do nothing and wait returns -1.
 */
#include "support/child.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

bool Child::start(std::vector<std::string> args, const std::filesystem::path& output,
                  const std::filesystem::path& errors) {
    std::vector<char*> argv;
    // The pointers lead into the strings of args, a by-value copy that stays writable and in place
    // until the spawn returns.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added, so standard output is already on its file here. The
    // duplicate shares its offset, so neither stream overwrites the other.
    if (errors.empty())
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id too, which kill(-pid_) in signalGroup relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    int rc = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) pid_ = 0;
    return rc == 0;
}

void Child::signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
}

void Child::signalGroup(int sig) const {
    if (pid_ > 0) ::kill(-pid_, sig);
}

int Child::wait(std::chrono::seconds limit) {
    if (pid_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            // Once reaped, the pid may be reused; zero keeps later signals from reaching another
            // process.
            pid_ = 0;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = 0;
    // An exit with code 3 gives 3; an end by signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Child::stop(int sig) {
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = 0;
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // For "/a:/b" (size 5) start goes 0, 3, 6 and the loop ends. The <= also tries an empty last
    // entry, which stands for the current folder.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::filesystem::path folder = folders.substr(start, end - start);
        if (::access((folder / program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace testsupport
