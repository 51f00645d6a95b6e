// Reset before Each Song: the standard reset message reaches the recorder
// before the song's first event, and the song starts after the settling
// time, on the virtual clock.
#include "platform/mmsystem/mmsystem.h"
#include "support/files.h"
#include "support/playback.h"
#include "transport/ports.h"
#include "transport/song_reset.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <vector>

using testrig::Rig;
using testsupport::note;

namespace {

// The events of a format 0 recording: time in ms (a tick is 1 ms), status
// and the bytes after it (a system exclusive message's without its length).
struct Recorded {
    std::uint32_t ms;
    std::vector<std::uint8_t> bytes;
};

std::vector<Recorded> readRecording(const std::vector<std::uint8_t>& file) {
    std::vector<Recorded> out;
    std::size_t at = 22; // MThd and its 6 bytes, MTrk and its length
    std::uint32_t ms = 0;
    auto quantity = [&] {
        std::uint32_t v = 0;
        while (at < file.size()) {
            const std::uint8_t b = file[at++];
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return v;
    };
    while (at < file.size()) {
        ms += quantity();
        const std::uint8_t status = file[at++];
        std::size_t length = 0;
        if (status == 0xFF) {
            ++at;
            length = quantity();
        } else if (status == 0xF0) {
            length = quantity();
        } else {
            length = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        }
        Recorded r{ms, {status}};
        r.bytes.insert(r.bytes.end(), file.begin() + static_cast<long>(at),
                       file.begin() + static_cast<long>(std::min(at + length, file.size())));
        at += length;
        if (status != 0xFF) out.push_back(r);
    }
    return out;
}

class SongResetTest : public ::testing::TestWithParam<SongReset> {
  protected:
    void TearDown() override {
        testrig::resetPortTable();
        songResetOption = SongReset::None;
    }
};

TEST_P(SongResetTest, TheResetGoesOutBeforeTheFirstEventWhichWaitsTheSettlingTime) {
    testsupport::TempDir folder("quarn-reset");
    Rig rig(0, {}, false);
    platform::DeviceSettings settings;
    settings.soundFont = "/nonexistent.sf2"; // the synth is device 0, the recorder 1
    settings.midiApi = "none";
    settings.recorderFile = folder / "reset.mid";
    platform::ConfigureMidiDevices(settings);
    portSelection = 2;
    profilePath.clear();
    ASSERT_EQ(OpenPorts(), 1);
    mainWindow = rig.window();
    rig.load({note(0, 0x90, 60, 100), note(96, 0x80, 60, 0)}, {{}});
    ResetPlayState(&rig.song());
    songResetOption = GetParam();

    StartPlayback();
    rig.run(1000);
    StopPlayback();
    ClosePorts();

    const std::vector<Recorded> events =
        readRecording(testsupport::readBytes(folder / "reset.mid"));
    const SysEx reset = songResetMessage(GetParam());
    const std::vector<std::uint8_t> first(reset.bytes, reset.bytes + reset.length);
    ASSERT_GE(events.size(), 2u);
    std::size_t note = 0;
    if (reset.length) {
        EXPECT_EQ(events[0].bytes, first) << "the reset, whole, comes first";
        note = 1;
    }
    ASSERT_EQ(events[note].bytes, (std::vector<std::uint8_t>{0x90, 60, 100}));
    const std::uint32_t wait = events[note].ms - events[0].ms;
    if (reset.length)
        EXPECT_GE(wait, kSongResetSettleMs) << "the song waits for the devices to settle";
    else
        EXPECT_EQ(events[0].bytes[0], 0x90) << "without a reset the song starts at once";
}

INSTANTIATE_TEST_SUITE_P(Resets, SongResetTest,
                         ::testing::Values(SongReset::None, SongReset::GM, SongReset::GS,
                                           SongReset::XG));

} // namespace
