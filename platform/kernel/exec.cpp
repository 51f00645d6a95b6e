/*
 * Splits a command line into words, spawns the first word as a program with the rest as its
 * arguments, and turns spawn errors into WinExec codes. WinExec keeps the error text per thread
 * for LastExecError. A detached thread then waits for the child, so the caller does not block.
 */
#include "platform/kernel/exec.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {
thread_local std::string lastError;
constexpr UINT kStarted = 33;
constexpr UINT kFileNotFound = 2;
constexpr UINT kAccessDenied = 5;
constexpr UINT kBadFormat = 11;
} // namespace

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from the word's text so that an empty quoted word survives: a "" b
    // gives three words, the second empty.
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a backslash before any other character stays as it is, and outside
            // quotes it is an ordinary character.
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                word += line[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '"')
                quoted = true;
            else
                word += c;
        }
    }
    // A quote left open runs to the end of the line, and its word still counts.
    if (inWord) words.push_back(word);
    return words;
}

// Escapes just what SplitCommandLine unescapes, so a"b becomes "a\"b" and an empty word becomes
// "".
std::string QuoteWord(const std::string& word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::string LastExecError() {
    return lastError;
}

} // namespace platform

UINT WinExec(const char* commandLine, UINT /*show: the program's own windows decide*/) {
    std::vector<std::string> words = platform::SplitCommandLine(commandLine ? commandLine : "");
    if (words.empty() || words[0].empty()) {
        lastError = "no program named";
        return kFileNotFound;
    }
    // The pointers lead into the strings of words, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // The program gets the default signal handling and mask, not the ones
    // this program set up for itself, and a session of its own.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals would stay ignored in the new program, so they are reset by name.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const bool search = words[0].find('/') == std::string::npos;
    const int rc = search ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                          : posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    // The spawn calls return the error number itself instead of setting errno.
    if (rc != 0) {
        lastError = std::strerror(rc);
        return rc == ENOENT || rc == ENOTDIR ? kFileNotFound
               : rc == EACCES || rc == EPERM ? kAccessDenied
                                             : kBadFormat;
    }
    lastError.clear();
    // Collects the program's end, so that it leaves no zombie behind.
    std::thread([pid] {
        pthread_setname_np(pthread_self(), "reaper");
        int status = 0;
        // Retries when a signal interrupts the wait; otherwise it blocks until the program ends.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return kStarted;
}
