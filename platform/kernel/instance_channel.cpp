/*
 * Decides by a file lock which copy is the running one, and carries path lists from later copies
 * to it over a Unix socket. ClaimOrHandOff loops: whoever gets the lock listens and receives an
 * InstanceServer, the others send their message through Deliver. On the server's thread, serve
 * collects each message until the sender shuts its writing, and readFrom passes the paths to the
 * receiver with a HandOffReply. One answer byte settles the matter; a connection closed without it
 * makes the sender try again. The lock must outlast the socket file, which sets the order in
 * close.
 */
#include "platform/kernel/instance_channel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kHeader[] = "QUARN-HANDOFF-1";
constexpr char kTaken = 'K';
constexpr char kRefused = 'N';
// How long a sender has for its whole message from its connection, and how
// long a sender waits for the running copy's answer (the window gives it
// when it acts on the paths).
constexpr auto kMessageTime = std::chrono::seconds(2);
// Limits both a blocked connect or send and a single wait for the answer.
constexpr int kAnswerTimeoutMs = 5000;
constexpr auto kRetryPause = std::chrono::milliseconds(5);
// Connections read at once; more wait in the listen queue.
constexpr std::size_t kMaxConnections = 64;

// Reads errno, so call it before anything that could change it.
std::string ErrorText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A folder of this user's alone: not a link, owned by us, no access for
// group or others.
bool PrivateFolder(const std::string& path, std::string* reason) {
    // An existing folder is accepted here and has to pass the checks below, since someone else may
    // have made it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *reason = ErrorText("cannot make " + path);
        return false;
    }
    struct stat st {};
    // lstat looks at a link itself, not its target, so a link fails the folder test.
    if (::lstat(path.c_str(), &st) != 0) {
        *reason = ErrorText(path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *reason = path + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *reason = path + " belongs to another user";
        return false;
    }
    // Mode 0700 leaves 0 under this mask; 0750 leaves 0050 and is turned down.
    if ((st.st_mode & 0077) != 0) {
        *reason = path + " is open to other users";
        return false;
    }
    return true;
}

void SetTimeout(int fd, int option, int ms) {
    // Splits into seconds and microseconds: 1500 ms gives 1 and 500000.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

bool SocketAddress(const std::string& path, sockaddr_un* addr) {
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    // A path as long as the array would leave no room for its NUL.
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE. A partial
        // send continues from where it stopped.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Taken and Refused are final; after NotTaken or NoListener, ClaimOrHandOff tries again.
enum class Delivery { Taken, Refused, NotTaken, NoListener };

// Sends the message and waits for the running copy's answer. However the
// wait ends, reading is shut before the last look: an answer the running
// copy gives later fails on its side, so the answer seen here is the one it
// acts on.
Delivery Deliver(const std::string& socketPath, const std::string& message,
                 std::chrono::milliseconds wait) {
    sockaddr_un addr{};
    if (!SocketAddress(socketPath, &addr)) return Delivery::NoListener;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Delivery::NoListener;
    // Bounds the connect too, which waits while the listen queue is full.
    SetTimeout(fd, SO_SNDTIMEO, kAnswerTimeoutMs);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return Delivery::NoListener;
    }
    // Shutting the writing side is what marks the message as complete for readFrom; without it the
    // server would wait until the deadline.
    if (SendAll(fd, message) && ::shutdown(fd, SHUT_WR) == 0) {
        pollfd waiting{fd, POLLIN, 0};
        const int ms = static_cast<int>(wait.count());
        while (::poll(&waiting, 1, ms) < 0 && errno == EINTR) {
        }
    }
    ::shutdown(fd, SHUT_RD);
    char word = 0;
    // Does not block: a byte that arrived is read, while a closed or silent connection gives no
    // byte and so NotTaken.
    const ssize_t n = ::recv(fd, &word, 1, MSG_DONTWAIT);
    ::close(fd);
    if (n == 1 && word == kTaken) return Delivery::Taken;
    if (n == 1 && word == kRefused) return Delivery::Refused;
    return Delivery::NotTaken;
}

// Listens on the socket file, replacing one a crashed copy left.
int ListenOn(const std::string& socketPath, std::string* reason) {
    // The caller must hold the lock, because the unlink below would otherwise remove a live copy's
    // socket.
    sockaddr_un addr{};
    if (!SocketAddress(socketPath, &addr)) {
        *reason = socketPath + ": the name is too long for a socket";
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *reason = ErrorText("socket");
        return -1;
    }
    ::unlink(socketPath.c_str());
    // Non-blocking, so that the accept loop in serve ends once the queue is empty.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        *reason = ErrorText(socketPath);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool InstanceFolder(std::string* folder, std::string* reason) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Relative values are passed over, since the folder would then depend on the current
    // directory.
    if (runtime && runtime[0] == '/') {
        *folder = std::string(runtime) + "/quarn";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
        *folder = base + "/quarn-" + std::to_string(::getuid());
    }
    return PrivateFolder(*folder, reason);
}

// For the single path /a the message has 20 bytes: 16 of header with its NUL, 2 of path, its NUL
// and the closing one. No item may be empty, as it would read as the end of the list.
std::string EncodeHandOff(const std::vector<std::string>& paths) {
    std::string message(kHeader, sizeof kHeader); // the header with its NUL
    for (const std::string& p : paths) {
        message += p;
        message += '\0';
    }
    message += '\0';
    return message;
}

bool DecodeHandOff(const std::string& message, std::vector<std::string>* paths) {
    paths->clear();
    if (message.size() > kHandOffMaxBytes ||
        message.compare(0, sizeof kHeader, std::string(kHeader, sizeof kHeader)) != 0)
        return false;
    std::size_t at = sizeof kHeader;
    while (at < message.size()) {
        const std::size_t end = message.find('\0', at);
        if (end == std::string::npos) return false;
        // In the /a example the path's NUL is at 18, so at becomes 19; the NUL found there is the
        // last of 20 bytes and the message is good. Bytes after it make the message malformed.
        if (end == at) return end + 1 == message.size(); // the closing NUL ends it
        const std::size_t length = end - at;
        // On failure, paths may still hold the items before the bad one, so callers must go by the
        // result.
        if ((message[at] != '/' && message[at] != kHandOffField) || length > kHandOffMaxPath ||
            paths->size() >= kHandOffMaxPaths)
            return false;
        paths->emplace_back(message, at, length);
        at = end + 1;
    }
    return false; // no closing NUL
}

HandOffReply& HandOffReply::operator=(HandOffReply&& other) noexcept {
    if (this != &other) {
        // A reply still held here is dropped undecided, which its sender sees as not taken.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HandOffReply::~HandOffReply() {
    if (fd_ >= 0) ::close(fd_);
}

// Call this before acting on the paths, since a false result means the sender may go elsewhere
// with them.
bool HandOffReply::confirm() {
    return answer(kTaken);
}

void HandOffReply::refuse() {
    answer(kRefused);
}

// The sender shut its reading when it stopped waiting: the word then fails
// here.
bool HandOffReply::answer(char word) {
    if (fd_ < 0) return false;
    // Sends without blocking, then closes whatever the outcome, so a reply answers at most once
    // and a second call returns false.
    const bool told = ::send(fd_, &word, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
    ::close(fd_);
    fd_ = -1;
    return told;
}

// The message grows over several reads. The deadline is fixed at accept and not extended by
// arriving data; fd becomes -1 once a reply owns the descriptor.
struct InstanceServer::Connection {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::string message;
};

// Takes over both descriptors and closes them in close(). If no eventfd can be made, wakeFd_ is
// negative and start() does nothing.
InstanceServer::InstanceServer(int lockFd, int listenFd, std::string socketPath)
    : lockFd_(lockFd), listenFd_(listenFd), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      socketPath_(std::move(socketPath)) {}

InstanceServer::~InstanceServer() {
    close();
}

void InstanceServer::start(Receiver receiver) {
    if (thread_.joinable() || closing_ || wakeFd_ < 0) return;
    // Set before the thread exists, so serve can use it without a lock.
    receiver_ = std::move(receiver);
    thread_ = std::thread([this] { serve(); });
}

void InstanceServer::close() {
    // The first caller does the work and later ones return at once. The thread is joined before
    // its descriptors are closed, so the receiver must not call this from that thread. The socket
    // file goes before the lock: otherwise a new copy could take the lock and bind its own socket,
    // which this unlink would then remove.
    if (closing_.exchange(true)) return;
    const std::uint64_t one = 1;
    // Makes the eventfd readable, which wakes a poll that has no timeout.
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    ::close(lockFd_); // gives up the lock
}

// Reads what the connection has; true while it is to be read further.
// Only this user's connections get here.
bool InstanceServer::readFrom(Connection& connection) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // Nothing more for now keeps the connection; a real error drops it, and serve closes the
        // descriptor.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) break;
        connection.message.append(buffer, static_cast<std::size_t>(n));
        if (connection.message.size() > kHandOffMaxBytes) return false;
    }
    // The whole message: the receiver has its reply from here on.
    std::vector<std::string> paths;
    // Ownership moves to the reply, and the -1 left behind stops serve from closing the descriptor
    // too. If the message is malformed or the server is closing, the reply's destructor closes it
    // unanswered.
    HandOffReply reply(std::exchange(connection.fd, -1));
    if (DecodeHandOff(connection.message, &paths) && !closing_) receiver_(paths, std::move(reply));
    return false;
}

void InstanceServer::serve() {
    pthread_setname_np(pthread_self(), "hand-off");
    std::vector<Connection> connections;
    std::vector<pollfd> polled;
    while (!closing_) {
        const auto now = std::chrono::steady_clock::now();
        // With no connections there is no deadline to watch, so poll waits until woken.
        int timeout = -1;
        // Slots 0 and 1 are fixed, so connection i sits at slot i + 2.
        polled.assign({{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}});
        // poll skips negative descriptors. Without this, waiting senders would wake a full server
        // again and again.
        if (connections.size() >= kMaxConnections) polled[1].fd = -1;
        for (const Connection& c : connections) {
            polled.push_back({c.fd, POLLIN, 0});
            // Rounded up, so 0.3 ms left waits 1 ms instead of spinning with a timeout of 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now);
            const int ms = static_cast<int>(std::max<long long>(0, left.count()));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        // An interrupted poll goes on: revents are still 0 from the assignment, so nothing counts
        // as ready, but deadlines are checked.
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
        if (closing_) break;

        const auto later = std::chrono::steady_clock::now();
        std::vector<Connection> open;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            // Hang-ups and errors set revents too, so readFrom also sees those connections and
            // sorts them out.
            const bool ready = polled[i + 2].revents != 0;
            // A message not whole within its time is dropped unanswered.
            if ((ready ? readFrom(c) : true) && later < c.deadline)
                open.push_back(std::move(c));
            else if (c.fd >= 0)
                ::close(c.fd);
        }
        connections = std::move(open);

        if (polled[1].revents == 0) continue;
        while (connections.size() < kMaxConnections) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // Passing conditions that concern one attempt, so the next is tried at once.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // The waiting connection would make poll return immediately, and the pause keeps
                // the loop from spinning.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    std::this_thread::sleep_for(kRetryPause); // out of descriptors
                break;
            }
            // The kernel supplies the peer's user id, so the sender cannot state it itself.
            ucred peer{};
            socklen_t size = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
                peer.uid != ::getuid()) {
                ::close(fd); // another user's: dropped without an answer
                continue;
            }
            connections.push_back({fd, later + kMessageTime, {}});
        }
    }
    // Closing without an answer tells these senders to try again.
    for (const Connection& c : connections)
        ::close(c.fd);
}

InstanceRole ClaimOrHandOff(const std::string& folder, const std::vector<std::string>& paths,
                            std::unique_ptr<InstanceServer>* server, std::string* reason,
                            std::chrono::milliseconds patience) {
    const std::string lockPath = folder + "/quarn.lock";
    const std::string socketPath = folder + "/quarn.socket";
    const std::string message = EncodeHandOff(paths);
    // The receiving side turns down messages beyond these limits, so sending one would just use up
    // the patience.
    if (message.size() > kHandOffMaxBytes || paths.size() > kHandOffMaxPaths) {
        *reason = "too many songs to hand to the running copy";
        return InstanceRole::Alone;
    }
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    // Tries at least once, even with a patience of zero.
    do {
        // The lock file is left in place when a copy ends: the lock belongs to the file itself, so
        // replacing it could let two copies each lock a different one.
        const int lockFd =
            ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0) {
            *reason = ErrorText(lockPath);
            return InstanceRole::Alone;
        }
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            const int listenFd = ListenOn(socketPath, reason);
            if (listenFd < 0) {
                ::close(lockFd);
                return InstanceRole::Alone;
            }
            *server = std::make_unique<InstanceServer>(lockFd, listenFd, socketPath);
            return InstanceRole::Running;
        }
        // Saved because close may change errno.
        const int lockError = errno;
        ::close(lockFd);
        if (lockError != EWOULDBLOCK) {
            errno = lockError;
            *reason = ErrorText(lockPath);
            return InstanceRole::Alone;
        }
        // Another copy holds the lock: it listens, is about to, or is
        // closing (then it takes nothing and soon gives the lock up).
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        // At least 1 ms, since a negative time would make poll wait without end, and at most 5000
        // ms per try.
        const auto wait = std::clamp(left, std::chrono::milliseconds(1),
                                     std::chrono::milliseconds(kAnswerTimeoutMs));
        switch (Deliver(socketPath, message, wait)) {
        case Delivery::Taken:
            return InstanceRole::HandedOff;
        case Delivery::Refused:
            *reason = "the running copy does not take these songs";
            return InstanceRole::Refused;
        case Delivery::NotTaken:
        // The next round tries the lock first, so this copy becomes the running one if the holder
        // has gone.
        case Delivery::NoListener:
            break;
        }
        std::this_thread::sleep_for(kRetryPause);
    } while (std::chrono::steady_clock::now() < giveUp);
    *reason = "the running copy does not answer";
    // Deliver shut its reading on each try, so the other copy cannot confirm these paths later and
    // the caller may load them itself.
    return InstanceRole::Alone;
}

} // namespace platform
