// A program that a test starts and lets run beside it (a JACK server, a MIDI
// receiver, the player to be interrupted), always ended with its object.
#pragma once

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

    // Starts `args` (found on PATH) with standard output and error into
    // `output`; false when it cannot be started.
    bool start(std::vector<std::string> args, const std::filesystem::path& output);
    // Sends a signal without waiting.
    void signal(int sig) const;
    // Waits for the program to end by itself; its exit status, or -1 (also
    // when a signal ended it).
    int wait();
    // Asks the program to end (SIGTERM) and waits for it, at most 5 s, then
    // kills it.
    void stop();

  private:
    pid_t pid_ = 0;
};

// Whether `program` is an executable on PATH.
bool onPath(const char* program);

} // namespace testsupport
