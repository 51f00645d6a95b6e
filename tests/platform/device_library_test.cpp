// The devices that need FluidSynth, RtMidi and ALSA live in a library of
// their own, loaded on the first enumeration of devices.
#include "platform/mmsystem/mmsystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool mapped(const char* name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

int exitWith(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "%s\n", what);
    return ok ? 0 : 1;
}

// Runs in a process of its own (the test program starts again for it), where
// no other test has listed devices yet.
TEST(DeviceLibraryTest, LoadsOnTheFirstEnumerationNotBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (mapped("libquarn_devices") || mapped("libfluidsynth") || mapped("librtmidi"))
                std::exit(exitWith(false, "device libraries mapped at start"));
            platform::UseTestMidiDevices({{"dev0"}});
            HMIDIOUT out = nullptr;
            midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL);
            midiOutShortMsg(out, 0x90);
            midiOutClose(out);
            if (mapped("libquarn_devices"))
                std::exit(exitWith(false, "test devices loaded the device library"));
            platform::DeviceSettings settings;
            settings.midiApi = "none";
            platform::ConfigureMidiDevices(settings);
            std::exit(exitWith(mapped("libquarn_devices") && mapped("libfluidsynth"),
                               "listing the devices did not load the device library"));
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
