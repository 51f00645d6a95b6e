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
#include <utility>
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

// The answer to one hand-off, kept by the receiver until it decides. The
// sender learns the decision only from it: a confirmed reply means the
// paths are taken, a refused one that this copy never takes them, and one dropped
// undecided (the copy is closing) that they were not taken, so the sender
// tries again. A sender that stopped waiting can no longer be told: then
// confirm() is false and the paths are to be left alone, so they are loaded
// by exactly one copy.
class HandOffReply {
  public:
    HandOffReply() = default;
    explicit HandOffReply(int fd) : fd_(fd) {}
    HandOffReply(HandOffReply&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HandOffReply& operator=(HandOffReply&& other) noexcept;
    HandOffReply(const HandOffReply&) = delete;
    HandOffReply& operator=(const HandOffReply&) = delete;
    ~HandOffReply();

    // Tells the sender its paths are taken; false when it no longer waits.
    bool confirm();
    // Tells the sender its paths will not be taken, by this copy or another.
    void refuse();

  private:
    bool answer(char word);
    int fd_ = -1;
};

// The running copy's end of the channel: one thread that serves every
// connection at once, each of which has a bounded time from its connection
// to send its whole message; a slow one delays no other. Each hand-off of
// the same user goes to the receiver on that thread with its reply, which
// the receiver keeps until it decides (or drops: not taken).
class InstanceServer {
  public:
    using Receiver = std::function<void(const std::vector<std::string>& paths, HandOffReply reply)>;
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
    struct Connection;
    void serve();
    bool readFrom(Connection& connection);

    int lockFd_;
    int listenFd_;
    int wakeFd_;
    std::string socketPath_;
    Receiver receiver_;
    std::thread thread_;
    std::atomic<bool> closing_{false};
};

enum class InstanceRole {
    Running,   // this is the one running copy: `server` is set
    HandedOff, // the running copy took the paths
    Refused,   // the running copy will not take them, now or later
    Alone,     // no channel could be used (reason set): run without one
};

// Becomes the running copy, or hands `paths` (absolute) to it. A running
// copy that is closing is waited for (its lock then passes to this copy);
// one that takes nothing within `patience` gives Alone, and then never takes
// them afterwards.
InstanceRole ClaimOrHandOff(const std::string& folder, const std::vector<std::string>& paths,
                            std::unique_ptr<InstanceServer>* server, std::string* reason,
                            std::chrono::milliseconds patience = std::chrono::seconds(5));

} // namespace platform
