// The program never aborts when its display cannot be opened: a platform Qt
// cannot start, and an X server at its client limit (a busy test machine
// meets it), both end it with the message and the no-display status, on an
// X server of the test's own.
#include "support/tool.h"
#include "window/program_run.h"

#include <xcb/xcb.h>

namespace {

using programrun::fs::path;

class NoDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!programrun::haveCommand("Xvfb"))
            GTEST_SKIP() << "Xvfb is needed (scripts/debian-test-packages.txt)";
        ASSERT_TRUE(quarn_.ready());
        std::ofstream(quarn_.dir() / "quarn.ini")
            << "[Config]\nMidiOutPorts=0\n[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\n";
        for (int n = 150; n < 200 && display_.empty(); ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (programrun::fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                programrun::fs::exists(socket))
                continue;
            server_ = testsupport::runTool("Xvfb :" + std::to_string(n) +
                                           " -maxclients 64 -nolisten tcp >/dev/null 2>&1 & "
                                           "echo $!")
                          .out;
            if (programrun::waitFor([&] { return programrun::fs::exists(socket); }, 10))
                display_ = ":" + std::to_string(n);
        }
        ASSERT_FALSE(display_.empty()) << "no X server of the test's own started";
    }
    void TearDown() override {
        for (xcb_connection_t* c : clients_)
            xcb_disconnect(c);
        if (!server_.empty()) testsupport::runTool("kill " + server_);
    }
    // Runs the program on the test's display; how it ended.
    testsupport::ToolRun run(const std::string& platform) {
        return testsupport::runTool("DISPLAY=" + display_ + " QT_QPA_PLATFORM=" + platform +
                                    " XDG_RUNTIME_DIR=" + (quarn_.dir()).string() + " " +
                                    (quarn_.dir() / "quarn").string());
    }

    programrun::ProgramCopy quarn_;
    std::string display_, server_;
    std::vector<xcb_connection_t*> clients_;
};

TEST_F(NoDisplay, APlatformThatCannotStartEndsWithTheMessage) {
    const testsupport::ToolRun ended = run("xcb-missing-plugin");
    EXPECT_EQ(ended.status, 3) << ended.err;
    EXPECT_NE(ended.err.find("quarn: no display could be opened"), std::string::npos) << ended.err;
}

TEST_F(NoDisplay, AnXServerAtItsClientLimitEndsWithTheMessage) {
    for (int i = 0; i < 256; ++i) {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            break;
        }
        clients_.push_back(c);
    }
    ASSERT_LT(clients_.size(), 256u) << "the server took every client";
    const testsupport::ToolRun ended = run("xcb");
    EXPECT_EQ(ended.status, 3) << ended.err;
    EXPECT_NE(ended.err.find("quarn: no display could be opened"), std::string::npos) << ended.err;
}

} // namespace
