// Start while a port still loads (the synth's SoundFont): it waits without
// blocking, the port chooser hears of the change, and the song starts once
// the port is ready; Stop meanwhile forgets the start.
#include "platform/mmsystem/mmsystem.h"
#include "support/playback.h"
#include "transport/port_loading.h"
#include "transport/ports.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

using testrig::Rig;
using testsupport::note;

namespace {

int portsShown = 0;

class PortLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        profilePath.clear();
        portsShown = 0;
        setTransportScreen({.portsChanged = [] { ++portsShown; }});
    }
    void TearDown() override {
        testrig::resetPortTable();
        setTransportScreen({});
    }

    // Device 0 opens loading, device 1 is ready at once.
    void loadSong(Rig& rig) {
        platform::UseTestMidiDevices({{"synth", false, true}, {"port"}});
        portSelection = 3;
        mainWindow = rig.window();
        ASSERT_EQ(OpenPorts(), 1);
        rig.load({note(0, 0x90, 60, 100), note(96, 0x80, 60, 0)}, {{}});
        ResetPlayState(&rig.song());
        rig.clearSent();
    }
};

TEST_F(PortLoading, StartWaitsForTheLoadingPortAndPlaysOnceItIsReady) {
    Rig rig(0, {}, false);
    loadSong(rig);
    EXPECT_TRUE(PortsLoading());
    EXPECT_GT(portsShown, 0) << "the chooser shows the port as loading";
    StartPlayback();
    rig.run(500);
    EXPECT_EQ(loadShared(rig.song().timerId), 0u) << "no song starts while a port loads";
    EXPECT_TRUE(rig.sentChannelMessages().empty());

    const int shownBefore = portsShown;
    platform::FinishTestDeviceLoading(0);
    rig.run(500);
    EXPECT_FALSE(PortsLoading());
    EXPECT_GT(portsShown, shownBefore) << "the chooser shows the port as ready";
    EXPECT_FALSE(rig.sentWithStatus(0x90).empty()) << "the song started once the port was ready";
}

TEST_F(PortLoading, StopWhileWaitingForgetsTheStart) {
    Rig rig(0, {}, false);
    loadSong(rig);
    StartPlayback();
    rig.run(100);
    StopPlayback();
    platform::FinishTestDeviceLoading(0);
    rig.run(500);
    EXPECT_EQ(loadShared(rig.song().timerId), 0u);
    EXPECT_TRUE(rig.sentWithStatus(0x90).empty());
}

} // namespace
