// The built-in synth's SoundFont loading off the opening thread, its sound
// settings from the profile, and their effect on what it renders.
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "support/devices.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sndfile.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::findDevice;
namespace fs = std::filesystem;

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Waits up to a generous bound for `done`; false when it never came.
template <typename Condition> bool waitFor(Condition done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A file that passes the quick SoundFont check and still does not load.
std::string headerOnlySoundFont(const testsupport::TempDir& folder) {
    const std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'};
    const fs::path path = folder / "header.sf2";
    testsupport::writeFile(path, bytes);
    return path;
}

struct Audio {
    int channels = 0;
    int rate = 0;
    std::vector<short> samples;
};

Audio readAudio(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Audio audio;
    if (!file) return audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

int peakOf(const Audio& audio) {
    int most = 0;
    for (short s : audio.samples)
        most = std::max(most, std::abs(int{s}));
    return most;
}

class SynthSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access(kTimGM, R_OK) != 0) GTEST_SKIP() << kTimGM << " is not installed";
        settings_.soundFont = kTimGM;
        settings_.midiApi = "none";
        settings_.audioDriver = "file";
        settings_.audioFile = folder_ / "out.wav";
    }
    void TearDown() override {
        if (platform::VirtualClockActive()) platform::UseRealClock();
        platform::UseTestMidiDevices({});
    }

    HMIDIOUT openSynth() {
        platform::ConfigureMidiDevices(settings_);
        const int synth = findDevice("Built-in Synth");
        HMIDIOUT handle = nullptr;
        EXPECT_EQ(midiOutOpen(&handle, static_cast<UINT>(synth), 0, 0, 0), MMSYSERR_NOERROR);
        return handle;
    }

    // One note rendered on the virtual clock with the settings.
    Audio renderNote() {
        EXPECT_TRUE(platform::UseVirtualClock(1000));
        HMIDIOUT handle = openSynth();
        midiOutShortMsg(handle, 0x007F3C90);
        platform::RunVirtualClockUntil(1500);
        midiOutShortMsg(handle, 0x00003C80);
        platform::RenderSynthAudio(2500);
        midiOutClose(handle);
        platform::UseRealClock();
        return readAudio(settings_.audioFile);
    }

    testsupport::TempDir folder_{"quarn-synth"};
    platform::DeviceSettings settings_;
};

// On the real clock the open returns at once and the SoundFont loads
// behind it; the file driver then renders on a thread of its own as time
// passes, without anybody asking.
TEST_F(SynthSoundTest, TheSoundFontLoadsBehindTheOpenAndTheRenderFollowsTheClock) {
    HMIDIOUT handle = openSynth();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(platform::MidiOutLoading(handle)) << "still loading right after the open";
    ASSERT_TRUE(waitFor([&] { return !platform::MidiOutLoading(handle); }));
    EXPECT_FALSE(platform::MidiOutLost(handle));
    EXPECT_EQ(platform::MidiOutTakeProblem(handle), "");
    midiOutShortMsg(handle, 0x007F3C90);
    const fs::path wav = settings_.audioFile;
    EXPECT_TRUE(waitFor([&] { return fs::file_size(wav) > 44 + 44100 * 4 / 2; }))
        << "half a second rendered while nothing else happens";
    midiOutShortMsg(handle, 0x00003C80);
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    EXPECT_GT(peakOf(readAudio(wav)), 1000);
}

// A SoundFont that fails to load: at the open the device counts as lost and
// says why; as a change, the previous SoundFont stays and plays on.
TEST_F(SynthSoundTest, ASoundFontThatFailsToLoadIsNamedAndThePreviousOneStays) {
    const std::string broken = headerOnlySoundFont(folder_);
    settings_.soundFont = broken;
    HMIDIOUT handle = openSynth();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(waitFor([&] { return !platform::MidiOutLoading(handle); }));
    EXPECT_TRUE(platform::MidiOutLost(handle));
    EXPECT_NE(platform::MidiOutTakeProblem(handle).find("cannot load SoundFont " + broken),
              std::string::npos);
    midiOutClose(handle);

    settings_.soundFont = kTimGM;
    handle = openSynth();
    ASSERT_TRUE(waitFor([&] { return !platform::MidiOutLoading(handle); }));
    settings_.soundFont = broken;
    platform::ReconfigureMidiDevices(settings_);
    EXPECT_TRUE(platform::MidiOutLoading(handle));
    ASSERT_TRUE(waitFor([&] { return !platform::MidiOutLoading(handle); }));
    EXPECT_FALSE(platform::MidiOutLost(handle));
    const std::string problem = platform::MidiOutTakeProblem(handle);
    EXPECT_NE(problem.find("cannot load SoundFont " + broken), std::string::npos) << problem;
    EXPECT_NE(problem.find("TimGM6mb stays"), std::string::npos) << problem;
    EXPECT_EQ(platform::MidiOutTakeProblem(handle), "") << "told once";
    midiOutClose(handle);
}

// The sound keys of the profile, read back; values out of range keep the
// defaults.
TEST_F(SynthSoundTest, SoundSettingsAreKeptInTheProfile) {
    const std::string profile = folder_ / "quarn.ini";
    platform::DeviceSettings chosen;
    chosen.soundFont = "/x/y.sf2";
    chosen.synthGain = 0.5;
    chosen.reverb = false;
    chosen.reverbRoom = 0.7;
    chosen.reverbLevel = 0.3;
    chosen.chorus = false;
    chosen.chorusLevel = 4;
    chosen.polyphony = 64;
    platform::WriteSoundSettings(chosen, profile.c_str());
    platform::DeviceSettings read = platform::ReadDeviceSettings(profile.c_str());
    EXPECT_EQ(read.soundFont, "/x/y.sf2");
    for (const platform::SoundKey& key : platform::kSoundKeys)
        EXPECT_EQ(platform::SoundValue(read, key), platform::SoundValue(chosen, key)) << key.name;

    WritePrivateProfileString("Devices", "Polyphony", "0", profile.c_str());
    WritePrivateProfileString("Devices", "Reverb", "2", profile.c_str());
    WritePrivateProfileString("Devices", "ChorusLevel", "lots", profile.c_str());
    read = platform::ReadDeviceSettings(profile.c_str());
    const platform::DeviceSettings defaults;
    EXPECT_EQ(read.polyphony, defaults.polyphony);
    EXPECT_EQ(read.reverb, defaults.reverb);
    EXPECT_EQ(read.chorusLevel, defaults.chorusLevel);
}

// Reverb off renders other samples than reverb on; the gain scales the peak.
TEST_F(SynthSoundTest, TheSoundSettingsShapeTheRender) {
    const Audio withReverb = renderNote();
    settings_.reverb = false;
    const Audio dry = renderNote();
    ASSERT_EQ(dry.samples.size(), withReverb.samples.size());
    EXPECT_NE(dry.samples, withReverb.samples);
    settings_.synthGain *= 2;
    const Audio louder = renderNote();
    const double ratio = static_cast<double>(peakOf(louder)) / peakOf(dry);
    EXPECT_NEAR(ratio, 2.0, 0.1);
}

} // namespace
