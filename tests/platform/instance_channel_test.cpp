// One running copy: the channel's folder, the hand-off message, the lock
// that decides which copy runs, and what the running copy refuses (junk,
// another user, a closing copy). Real sockets in a folder of the test's own.
#include "platform/kernel/instance_channel.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::InstanceRole;

// A raw connection to the channel's socket that sends `bytes` and reports
// whether an answer came.
bool sendRaw(const std::string& socketPath, const std::string& bytes) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    const bool answered = ::recv(fd, &answer, 1, 0) == 1;
    ::close(fd);
    return answered;
}

class Channel : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = (dir_ / "quarn").string();
        ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    }
    // Claims the channel as the running copy, keeping what it is handed.
    std::unique_ptr<platform::InstanceServer> run(bool take = true) {
        std::unique_ptr<platform::InstanceServer> server;
        std::string reason;
        EXPECT_EQ(platform::ClaimOrHandOff(folder_, {}, &server, &reason), InstanceRole::Running)
            << reason;
        if (server)
            server->start(
                [this, take](const std::vector<std::string>& paths, platform::HandOffReply reply) {
                    std::lock_guard lock(receivedLock_);
                    received_.push_back(paths);
                    if (take) reply.confirm();
                });
        return server;
    }
    InstanceRole handOff(const std::vector<std::string>& paths,
                         std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        std::unique_ptr<platform::InstanceServer> server;
        std::string reason;
        return platform::ClaimOrHandOff(folder_, paths, &server, &reason, patience);
    }
    std::vector<std::vector<std::string>> received() {
        std::lock_guard lock(receivedLock_);
        return received_;
    }
    std::string socketPath() const { return folder_ + "/quarn.socket"; }

    testsupport::TempDir dir_{"quarn-channel"};
    std::string folder_;
    std::mutex receivedLock_;
    std::vector<std::vector<std::string>> received_;
};

TEST(HandOffMessage, RoundTripsAndRefusesAnythingMalformed) {
    const std::vector<std::string> paths{"/music/a b.mid", "/x/\xc3\xa9.mid"};
    std::vector<std::string> decoded;
    ASSERT_TRUE(platform::DecodeHandOff(platform::EncodeHandOff(paths), &decoded));
    EXPECT_EQ(decoded, paths);
    ASSERT_TRUE(platform::DecodeHandOff(platform::EncodeHandOff({}), &decoded));
    EXPECT_TRUE(decoded.empty());

    const std::string good = platform::EncodeHandOff({"/a.mid"});
    const std::string header = good.substr(0, good.find('\0') + 1);
    std::string tooMany = header;
    for (std::size_t i = 0; i <= platform::kHandOffMaxPaths; ++i)
        tooMany += std::string("/s.mid") + '\0';
    tooMany += '\0';
    const std::string cases[] = {
        "",
        "junk",
        good.substr(1),                  // no header
        good.substr(0, good.size() - 1), // no closing NUL
        good + "x",                      // bytes after the end
        header + "a.mid" + '\0' + '\0',  // not absolute
        header + "/" + std::string(platform::kHandOffMaxPath, 'a') + '\0' + '\0', // too long
        tooMany,
    };
    for (const std::string& message : cases)
        EXPECT_FALSE(platform::DecodeHandOff(message, &decoded)) << message.size();
}

TEST_F(Channel, ALaterCopyHandsItsPathsToTheRunningOne) {
    auto server = run();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(handOff({"/songs/one.mid", "/songs/two.mid"}), InstanceRole::HandedOff);
    EXPECT_EQ(handOff({}), InstanceRole::HandedOff);
    const auto got = received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::vector<std::string>{"/songs/one.mid", "/songs/two.mid"}));
    EXPECT_TRUE(got[1].empty());
    struct stat st {};
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Channel, JunkIsDroppedAndTheChannelGoesOn) {
    auto server = run();
    const std::string good = platform::EncodeHandOff({"/a.mid"});
    for (const std::string& junk :
         {std::string("hello"), good.substr(0, good.size() - 1) + "/b", std::string(300000, 'x')})
        EXPECT_FALSE(sendRaw(socketPath(), junk));
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(handOff({"/a.mid"}), InstanceRole::HandedOff);
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(Channel, AStaleSocketIsTakenOverAndAClosedCopyLeavesTheChannelFree) {
    // A copy that crashed: its socket file is there, nobody listens, the lock is free.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath().c_str());
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(stale);
    auto server = run();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(handOff({"/a.mid"}), InstanceRole::HandedOff);
    server->close();
    EXPECT_FALSE(fs::exists(socketPath()));
    auto next = run();
    EXPECT_NE(next, nullptr);
}

TEST_F(Channel, ACopyThatTakesNothingIsNotHandedTo) {
    auto server = run(false);
    EXPECT_EQ(handOff({"/a.mid"}, std::chrono::milliseconds(200)), InstanceRole::Alone);
}

// A same-user client that sends its message a byte at a time holds no one
// up: a later copy's hand-off goes through at once, and the slow one is cut
// off once its time is up.
TEST_F(Channel, ASlowClientDelaysNoOtherAndIsCutOff) {
    auto server = run();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath().c_str());
    const int slow = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::atomic<bool> cutOff{false};
    std::thread trickle([&] {
        const std::string message = platform::EncodeHandOff({"/slow.mid"});
        // At most 60 s of bytes, one each 100 ms: far more than its time.
        for (std::size_t i = 0; i < 600 && !cutOff; ++i) {
            pollfd p{slow, POLLIN, 0};
            if (::poll(&p, 1, 100) == 1)
                cutOff = true; // closed by the running copy
            else
                (void)!::send(slow, &message[i % (message.size() - 2)], 1, MSG_NOSIGNAL);
        }
    });
    EXPECT_EQ(handOff({"/b.mid"}, std::chrono::seconds(30)), InstanceRole::HandedOff);
    const auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{"/b.mid"});
    trickle.join();
    ::close(slow);
    EXPECT_TRUE(cutOff) << "the slow client held its connection";
    EXPECT_EQ(received().size(), 1u);
}

// The answer a sender gets is what the running copy does: one that is told
// nothing before it stops waiting finds later answers refused, so its songs
// are loaded by it alone; a refusal ends the hand-off at once.
TEST_F(Channel, ASongIsLoadedByExactlyOneCopy) {
    std::unique_ptr<platform::InstanceServer> server;
    std::string reason;
    ASSERT_EQ(platform::ClaimOrHandOff(folder_, {}, &server, &reason), InstanceRole::Running);
    std::mutex lock;
    std::vector<platform::HandOffReply> kept;
    bool refuse = false;
    server->start([&](const std::vector<std::string>&, platform::HandOffReply reply) {
        std::lock_guard guard(lock);
        if (refuse)
            reply.refuse();
        else
            kept.push_back(std::move(reply));
    });
    EXPECT_EQ(handOff({"/a.mid"}, std::chrono::milliseconds(300)), InstanceRole::Alone);
    {
        std::lock_guard guard(lock);
        ASSERT_FALSE(kept.empty());
        for (platform::HandOffReply& reply : kept)
            EXPECT_FALSE(reply.confirm()) << "a sender that gave up was told its song is taken";
        kept.clear();
        refuse = true;
    }
    EXPECT_EQ(handOff({"/a.mid"}), InstanceRole::Refused);
}

// A copy that is closing takes nothing; a later start waits for it and then
// runs itself with its songs.
TEST_F(Channel, ALaterStartRunsOnceTheClosingCopyIsGone) {
    auto server = run(false);
    std::unique_ptr<platform::InstanceServer> next;
    InstanceRole role = InstanceRole::Alone;
    std::thread later([&] {
        std::string reason;
        role =
            platform::ClaimOrHandOff(folder_, {"/a.mid"}, &next, &reason, std::chrono::seconds(30));
    });
    for (int i = 0; i < 4000 && received().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(received().empty());
    server->close();
    later.join();
    EXPECT_EQ(role, InstanceRole::Running);
    EXPECT_NE(next, nullptr);
}

TEST_F(Channel, OfCopiesStartedAtOnceExactlyOneRuns) {
    constexpr int kCopies = 8;
    std::vector<InstanceRole> roles(kCopies);
    std::vector<std::unique_ptr<platform::InstanceServer>> servers(kCopies);
    std::vector<std::thread> copies;
    for (int i = 0; i < kCopies; ++i)
        copies.emplace_back([&, i] {
            std::string reason;
            roles[i] = platform::ClaimOrHandOff(folder_, {"/song" + std::to_string(i) + ".mid"},
                                                &servers[i], &reason);
            if (servers[i])
                servers[i]->start(
                    [this](const std::vector<std::string>& paths, platform::HandOffReply reply) {
                        std::lock_guard lock(receivedLock_);
                        received_.push_back(paths);
                        reply.confirm();
                    });
        });
    for (auto& t : copies)
        t.join();
    EXPECT_EQ(std::count(roles.begin(), roles.end(), InstanceRole::Running), 1);
    EXPECT_EQ(std::count(roles.begin(), roles.end(), InstanceRole::HandedOff), kCopies - 1);
    EXPECT_EQ(received().size(), static_cast<std::size_t>(kCopies - 1));
}

// Even where the socket can be reached, another user's connection is dropped.
TEST_F(Channel, AnotherUsersConnectionIsDropped) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    auto server = run();
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(socketPath().c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(sendRaw(socketPath(), platform::EncodeHandOff({"/a.mid"})) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user was answered (1) or could not try (2)";
    EXPECT_TRUE(received().empty());
}

TEST(InstanceFolder, IsTheUsersOwnAndRefusedOtherwise) {
    testsupport::TempDir dir("quarn-runtime");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    std::string folder, reason;
    ASSERT_TRUE(platform::InstanceFolder(&folder, &reason)) << reason;
    EXPECT_EQ(folder, (dir / "quarn").string());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_FALSE(platform::InstanceFolder(&folder, &reason));
    EXPECT_NE(reason.find("other users"), std::string::npos) << reason;

    // Without a runtime folder: one named after the user id in the
    // temporary folder, refused when another user owns it.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    ASSERT_TRUE(platform::InstanceFolder(&folder, &reason)) << reason;
    EXPECT_EQ(folder, (dir / ("quarn-" + std::to_string(::getuid()))).string());
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(platform::InstanceFolder(&folder, &reason));
        EXPECT_NE(reason.find("another user"), std::string::npos) << reason;
    }
    ::unsetenv("TMPDIR");
    if (saved) ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
}

} // namespace
