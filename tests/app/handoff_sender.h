// A second start's end of one hand-off, for the running copy's side: the
// reply goes with the paths to receiveHandOff, and the answer the sender
// got is read back here.
#pragma once

#include "platform/kernel/instance_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace apptest {

class HandOffSender {
  public:
    HandOffSender() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    ~HandOffSender() {
        ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    HandOffSender(const HandOffSender&) = delete;
    HandOffSender& operator=(const HandOffSender&) = delete;

    platform::HandOffReply reply() { return platform::HandOffReply(std::exchange(fds_[1], -1)); }
    // What the channel's sender does when it waited long enough.
    void stopWaiting() { ::shutdown(fds_[0], SHUT_RD); }
    std::string answer() {
        char word = 0;
        const ssize_t n = ::recv(fds_[0], &word, 1, MSG_DONTWAIT);
        if (n < 0) return "no answer yet";
        if (n == 0) return "not taken";
        if (word == 'K') return "taken";
        return word == 'N' ? "refused" : std::string("answered ") + word;
    }

  private:
    int fds_[2] = {-1, -1};
};

} // namespace apptest
