// quarn-play's command line: the options, their values and the usage text.
#pragma once

#include "platform/mmsystem/mmsystem.h"

#include <string>
#include <utility>
#include <vector>

namespace quarnplay {

constexpr int kExitSongFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoDevice = 3;
const double kDefaultGain = platform::DeviceSettings{}.synthGain;

// --track N:SET: what the user set for track N (from 0, in the order of the
// file's track chunks), as the window's track settings do.
struct TrackOverride {
    int track = 0;
    int channel = 0; // 1 to 16; 0: the track's own
    int patch = -1;  // 0 to 127; -1: the track's own (and so on)
    int volume = -1;
    int pan = -1;
    bool mute = false;
};

struct Options {
    std::vector<std::string> devices;
    std::vector<std::string> songs;
    std::string soundFont;
    std::string midiApi;
    std::string recordFile;
    std::string renderFile;
    bool listDevices = false;
    bool loopSong = false;
    bool loopList = false;
    bool sendClock = false;
    bool sendTransport = false;
    bool yes = false;
    bool virtualClock = false;
    bool dumpSent = false;
    bool quiet = false;
    bool progress = false;
    bool gainGiven = false;
    double gain = kDefaultGain;
    // --reverb, --reverb-room, --reverb-level, --chorus, --chorus-level,
    // --polyphony: the sound key and the value given, over the profile's.
    std::vector<std::pair<const platform::SoundKey*, double>> sound;
    std::vector<TrackOverride> tracks;
    std::string format; // --format: wav, flac or ogg; empty: from the file's extension
    int delaySeconds = 0;
    int tempo = 0;
    int startBeat = 0;
    double maxSeconds = 0;
};

// Whole numbers from `low` to `high` (decimal) and numbers from `low` to
// `high` (as from_chars reads them); false, `out` untouched, otherwise.
bool parseInt(const char* text, int low, int high, int& out);
bool parseNumber(const std::string& text, double low, double high, double& out);

// Parses the command line into `o`. Returns -1 to go on, else the exit
// status (after the help, the version or a usage error).
int parseOptions(int argc, char** argv, Options& o);

} // namespace quarnplay
