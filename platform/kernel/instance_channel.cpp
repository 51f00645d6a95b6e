#include "platform/kernel/instance_channel.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kHeader[] = "QUARN-HANDOFF-1";
constexpr char kAck = 'K';
// How long the running copy waits for a sender's message, and a sender for
// the running copy's answer (which may wait for room in the window's queue).
constexpr int kReceiveTimeoutMs = 2000;
constexpr int kAnswerTimeoutMs = 5000;
constexpr auto kRetryPause = std::chrono::milliseconds(5);

std::string errorText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A folder of this user's alone: not a link, owned by us, no access for
// group or others.
bool privateFolder(const std::string& path, std::string* reason) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *reason = errorText("cannot make " + path);
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        *reason = errorText(path);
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
    if ((st.st_mode & 0077) != 0) {
        *reason = path + " is open to other users";
        return false;
    }
    return true;
}

void setTimeout(int fd, int option, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

bool socketAddress(const std::string& path, sockaddr_un* addr) {
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

enum class Delivery { Taken, NotTaken, NoListener };

// Sends the message and waits for the running copy's word that it took it.
Delivery deliver(const std::string& socketPath, const std::string& message) {
    sockaddr_un addr{};
    if (!socketAddress(socketPath, &addr)) return Delivery::NoListener;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Delivery::NoListener;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return Delivery::NoListener;
    }
    setTimeout(fd, SO_SNDTIMEO, kAnswerTimeoutMs);
    setTimeout(fd, SO_RCVTIMEO, kAnswerTimeoutMs);
    char ack = 0;
    const bool taken = sendAll(fd, message) && ::shutdown(fd, SHUT_WR) == 0 &&
                       ::recv(fd, &ack, 1, 0) == 1 && ack == kAck;
    ::close(fd);
    return taken ? Delivery::Taken : Delivery::NotTaken;
}

// Listens on the socket file, replacing one a crashed copy left.
int listenOn(const std::string& socketPath, std::string* reason) {
    sockaddr_un addr{};
    if (!socketAddress(socketPath, &addr)) {
        *reason = socketPath + ": the name is too long for a socket";
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *reason = errorText("socket");
        return -1;
    }
    ::unlink(socketPath.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        *reason = errorText(socketPath);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool InstanceFolder(std::string* folder, std::string* reason) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        *folder = std::string(runtime) + "/quarn";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
        *folder = base + "/quarn-" + std::to_string(::getuid());
    }
    return privateFolder(*folder, reason);
}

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
        if (end == at) return end + 1 == message.size(); // the closing NUL ends it
        const std::size_t length = end - at;
        if (message[at] != '/' || length > kHandOffMaxPath || paths->size() >= kHandOffMaxPaths)
            return false;
        paths->emplace_back(message, at, length);
        at = end + 1;
    }
    return false; // no closing NUL
}

InstanceServer::InstanceServer(int lockFd, int listenFd, std::string socketPath)
    : lockFd_(lockFd), listenFd_(listenFd), socketPath_(std::move(socketPath)) {}

InstanceServer::~InstanceServer() {
    close();
}

void InstanceServer::start(Receiver receiver) {
    if (thread_.joinable() || closing_) return;
    receiver_ = std::move(receiver);
    thread_ = std::thread([this] { serve(); });
}

void InstanceServer::close() {
    if (closing_.exchange(true)) return;
    // Wakes the accept; later connections are refused.
    ::shutdown(listenFd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
    ::close(lockFd_); // gives up the lock
}

void InstanceServer::serve() {
    pthread_setname_np(pthread_self(), "hand-off");
    while (!closing_) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (closing_) break;
            std::this_thread::sleep_for(kRetryPause); // out of descriptors: try again soon
            continue;
        }
        answer(fd);
        ::close(fd);
    }
}

// One connection: only this user's, at most the bounded message, read within
// the timeout; anything else is dropped without an answer.
void InstanceServer::answer(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid())
        return;
    setTimeout(fd, SO_RCVTIMEO, kReceiveTimeoutMs);
    setTimeout(fd, SO_SNDTIMEO, kReceiveTimeoutMs);
    std::string message;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return; // timed out or failed
        if (n == 0) break;
        message.append(buffer, static_cast<std::size_t>(n));
        if (message.size() > kHandOffMaxBytes) return;
    }
    std::vector<std::string> paths;
    if (!DecodeHandOff(message, &paths) || closing_ || !receiver_(paths)) return;
    const char ack = kAck;
    ::send(fd, &ack, 1, MSG_NOSIGNAL);
}

InstanceRole ClaimOrHandOff(const std::string& folder, const std::vector<std::string>& paths,
                            std::unique_ptr<InstanceServer>* server, std::string* reason,
                            std::chrono::milliseconds patience) {
    const std::string lockPath = folder + "/quarn.lock";
    const std::string socketPath = folder + "/quarn.socket";
    const std::string message = EncodeHandOff(paths);
    if (message.size() > kHandOffMaxBytes || paths.size() > kHandOffMaxPaths) {
        *reason = "too many songs to hand to the running copy";
        return InstanceRole::Alone;
    }
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    do {
        const int lockFd =
            ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0) {
            *reason = errorText(lockPath);
            return InstanceRole::Alone;
        }
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            const int listenFd = listenOn(socketPath, reason);
            if (listenFd < 0) {
                ::close(lockFd);
                return InstanceRole::Alone;
            }
            *server = std::make_unique<InstanceServer>(lockFd, listenFd, socketPath);
            return InstanceRole::Running;
        }
        const int lockError = errno;
        ::close(lockFd);
        if (lockError != EWOULDBLOCK) {
            errno = lockError;
            *reason = errorText(lockPath);
            return InstanceRole::Alone;
        }
        // Another copy holds the lock: it listens, is about to, or is
        // closing (then it takes nothing and soon gives the lock up).
        if (deliver(socketPath, message) == Delivery::Taken) return InstanceRole::HandedOff;
        std::this_thread::sleep_for(kRetryPause);
    } while (std::chrono::steady_clock::now() < giveUp);
    *reason = "the running copy does not answer";
    return InstanceRole::Alone;
}

} // namespace platform
