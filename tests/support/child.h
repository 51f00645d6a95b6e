// A program that a test starts and lets run beside it (a JACK server, a MIDI
// receiver, the player to be interrupted), always ended with its object. It
// runs in a process group of its own, so that a signal to its group reaches
// it (and whatever it started) but not the test.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Starts `args` (found on PATH) with standard input from /dev/null and
    // standard output into `output`, standard error too or into `errors`
    // when that is given; false when it cannot be started.
    bool start(std::vector<std::string> args, const std::filesystem::path& output,
               const std::filesystem::path& errors = {});
    // Sends a signal without waiting.
    void signal(int sig) const;
    // Sends a signal to the program's process group, as a terminal or
    // `timeout` does.
    void signalGroup(int sig) const;
    // Waits for the program to end by itself, at most `limit` (then it is
    // killed); its exit status, or -1 (also when a signal ended it).
    int wait(std::chrono::seconds limit = std::chrono::seconds(60));
    // Asks the program to end with `sig` and waits for it, at most 5 s, then
    // kills it.
    void stop(int sig = SIGTERM);

  private:
    pid_t pid_ = 0;
};

// Whether `program` is an executable on PATH.
bool onPath(const char* program);

} // namespace testsupport
