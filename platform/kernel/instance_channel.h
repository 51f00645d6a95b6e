// One running copy per user: the first copy takes a lock in a folder of the
// user's own and listens on a local socket beside it; a later copy hands its
// paths over that socket and ends. The lock decides: of two copies started
// at once exactly one gets it, and a copy that crashed leaves no lock behind
// (its socket file is then replaced).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// The most a hand-off may carry: bytes in all, paths, bytes of one path.
constexpr std::size_t kHandOffMaxBytes = 256 * 1024;
constexpr std::size_t kHandOffMaxPaths = 1024;
constexpr std::size_t kHandOffMaxPath = 4096;

// The channel's folder: "quarn" in $XDG_RUNTIME_DIR, else "quarn-UID" in the
// temporary folder ($TMPDIR or /tmp). Made with mode 0700 when missing.
// False, with the reason, when it is not a real folder of this user's with
// no access for others.
bool InstanceFolder(std::string* folder, std::string* reason);

// The message of a hand-off: a header, then each absolute path and a NUL,
// then one more NUL. An item may also be a field of the program's own,
// which starts with kHandOffField: no path is ever taken for one.
constexpr char kHandOffField = '=';
std::string EncodeHandOff(const std::vector<std::string>& paths);
// The paths of a message; false for anything malformed (no header, a path
// that is not absolute or too long, too many, bytes after the end).
bool DecodeHandOff(const std::string& message, std::vector<std::string>* paths);

// The running copy's end of the channel. Each hand-off of the same user is
// given to the receiver on the channel's own thread; the sender is told it
// arrived when the receiver returns true.
class InstanceServer {
  public:
    using Receiver = std::function<bool(const std::vector<std::string>& paths)>;
    InstanceServer(int lockFd, int listenFd, std::string socketPath);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Starts taking hand-offs (once).
    void start(Receiver receiver);
    // Stops taking them, removes the socket file and gives up the lock, so
    // that a copy started from now on runs by itself.
    void close();

  private:
    void serve();
    void answer(int fd);

    int lockFd_;
    int listenFd_;
    std::string socketPath_;
    Receiver receiver_;
    std::thread thread_;
    std::atomic<bool> closing_{false};
};

enum class InstanceRole {
    Running,   // this is the one running copy: `server` is set
    HandedOff, // the running copy took the paths
    Alone,     // no channel could be used (reason set): run without one
};

// Becomes the running copy, or hands `paths` (absolute) to it. A running
// copy that is closing is waited for; one that takes nothing within
// `patience` gives Alone.
InstanceRole ClaimOrHandOff(const std::string& folder, const std::vector<std::string>& paths,
                            std::unique_ptr<InstanceServer>* server, std::string* reason,
                            std::chrono::milliseconds patience = std::chrono::seconds(5));

} // namespace platform
