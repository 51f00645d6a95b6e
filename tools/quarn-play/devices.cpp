/*
 * Turns the options and the profile into a set of MIDI output devices, checks the files they will
 * use and opens them. The set is a bit mask in which bit i stands for device i, so devices 0 and 2
 * give 5. The run goes through readSettings, selectDevices, checkDeviceFiles and openDevices in
 * that order, so that a bad name or an unusable file ends it before a device opens. The last step
 * takes its mask from the global portSelection, which main has selectDevices fill.
 */
#include "tools/quarn-play/devices.h"

#include "platform/kernel/profile.h"
#include "tools/quarn-play/options.h"
#include "tools/quarn-play/output.h"
#include "tools/quarn-play/player.h"
#include "transport/port_loading.h"
#include "transport/ports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnplay {

namespace {

// The synth is known by its technology, not by its name; a device whose capabilities cannot be
// read does not count as one.
bool isSynth(UINT id) {
    MIDIOUTCAPS caps{};
    return midiOutGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
           caps.wTechnology == MOD_SWSYNTH;
}

std::string lowerCase(std::string s) {
    // tolower is undefined for negative values, which a plain char holds for bytes from 0x80 up
    // where char is signed, hence the cast to unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An empty part matches every text.
bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return lowerCase(text).find(lowerCase(part)) != std::string::npos;
}

bool isRecorder(UINT id) {
    return deviceName(id) == "MIDI Recorder";
}

// The first device (of those the port table holds) for which `wanted` is
// true; -1 when there is none.
template <typename Predicate> int findDevice(Predicate wanted) {
    // Results are used as bit positions in the device mask, so devices from kMaxPorts up are not
    // considered.
    const UINT count = std::min<UINT>(midiOutGetNumDevs(), kMaxPorts);
    for (UINT i = 0; i < count; ++i)
        if (wanted(i)) return static_cast<int>(i);
    return -1;
}

bool isFileDriver(const std::string& driver) {
    return lowerCase(driver) == "file";
}

// Why a device cannot create or overwrite `path`; empty when it can. The
// file is left as it was: one made for the test is removed again.
std::string outputFileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "is a folder";
        // A device writes at offsets: a FIFO or socket cannot take that.
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return "is not a regular file";
        // Opened without O_TRUNC, so an existing recording keeps its contents. O_NONBLOCK keeps
        // the test from waiting on a special file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return {};
    }
    // Only a missing file leads on to the creation test; any other error, such as a folder that
    // may not be searched, is itself the answer.
    if (errno != ENOENT) return std::strerror(errno);
    // O_EXCL makes sure that the file removed below is the one made here. One that appeared since
    // the stat gives EEXIST, which is taken as no problem, and it is left alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? std::string() : std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return {};
}

} // namespace

std::string deviceName(UINT id) {
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(id, &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
    return caps.szPname;
}

void listDevices(std::FILE* out, const char* indent) {
    const UINT count = midiOutGetNumDevs();
    if (count == 0) std::fprintf(out, "%sno MIDI output devices\n", indent);
    for (UINT i = 0; i < count; ++i)
        std::fprintf(out, "%s%u: %s\n", indent, i, deviceName(i).c_str());
}

// On false the mask may already hold bits of devices found earlier, so the caller must not use it.
bool selectDevices(const Options& o, DWORD& mask) {
    const UINT count = midiOutGetNumDevs();
    mask = 0;
    // A render comes first and returns at once, so --device and --record have no effect on its
    // mask.
    if (!o.renderFile.empty()) {
        const int synth = findDevice(isSynth);
        if (synth < 0) {
            std::fprintf(stderr, "quarn-play: --render needs the built-in synth, which is not "
                                 "available; give it a SoundFont with --soundfont FILE\n");
            return false;
        }
        mask = 1u << synth;
        return true;
    }
    const bool record = !o.recordFile.empty();
    // With --record alone this default is passed over, so device 0 is not added and the recorder
    // is the only device.
    if (o.devices.empty() && !record) {
        if (count == 0) {
            std::fprintf(stderr, "quarn-play: no MIDI output device is available\n");
            return false;
        }
        mask = 1;
        return true;
    }
    for (const std::string& w : o.devices) {
        int number = 0;
        int found = -1;
        // A number counts only if such a device exists; otherwise the same text is searched for in
        // the names. With three devices, "1" is device 1, while "7" picks the first device with a
        // 7 in its name.
        if (parseInt(w.c_str(), 0, kMaxPorts - 1, number) && static_cast<UINT>(number) < count)
            found = number;
        else
            found = findDevice([&w](UINT id) { return containsIgnoringCase(deviceName(id), w); });
        if (found < 0) {
            std::fprintf(stderr,
                         "quarn-play: no MIDI output device matches '%s'; the devices are:\n",
                         w.c_str());
            listDevices(stderr, "  ");
            return false;
        }
        // Naming a device twice sets the same bit again and changes nothing.
        mask |= 1u << found;
    }
    if (record) {
        const int recorder = findDevice(isRecorder);
        if (recorder < 0) {
            std::fprintf(stderr, "quarn-play: --record: the MIDI recorder is not available\n");
            return false;
        }
        mask |= 1u << recorder;
    }
    return true;
}

bool checkDeviceFiles(const platform::DeviceSettings& settings, DWORD mask) {
    // True means that there is a problem and it has been printed. Each call below stands last in
    // its && chain, so the file test in its arguments, which may create and remove a file, runs
    // only when the conditions before it hold.
    auto fails = [](const char* what, const std::string& path, const std::string& problem) {
        if (problem.empty()) return false;
        std::fprintf(stderr, "quarn-play: %s %s: %s\n", what, path.c_str(), problem.c_str());
        return true;
    };
    const UINT count = std::min<UINT>(midiOutGetNumDevs(), kMaxPorts);
    for (UINT i = 0; i < count; ++i) {
        if (!((mask >> i) & 1)) continue;
        if (isSynth(i)) {
            if (!settings.soundFont.empty() &&
                fails("SoundFont", settings.soundFont,
                      platform::SoundFontFileProblem(settings.soundFont)))
                return false;
            // The WAV path matters only with the file driver; with any other the synth's audio
            // file is not tested.
            if (isFileDriver(settings.audioDriver) && !settings.audioFile.empty() &&
                fails("cannot write the WAV file", settings.audioFile,
                      outputFileProblem(settings.audioFile)))
                return false;
        } else if (isRecorder(i) && !settings.recorderFile.empty() &&
                   fails("cannot write the recording", settings.recorderFile,
                         outputFileProblem(settings.recorderFile))) {
            return false;
        }
    }
    return true;
}

namespace {

// Waits while a device prepares itself (the built-in synth loads its
// SoundFont on a thread of its own); one that failed meanwhile has said why.
int waitForDevices() {
    // Checks every 5 ms, with no time limit of its own.
    while (PortsLoading())
        ::usleep(5000);
    // No lost port means that all the devices came up, which openDevices passes on as -1.
    if (DropLostPorts() == 0) return -1;
    std::fprintf(stderr, "quarn-play: a device could not start; choose another with --device:\n");
    listDevices(stderr, "  ");
    return kExitNoDevice;
}

} // namespace

int openDevices() {
    if (OpenPorts()) return waitForDevices();
    const UINT count = midiOutGetNumDevs();
    for (UINT i = 0; i < count && i < kMaxPorts; ++i) {
        // Looks for a port that was selected but is not enabled, which is the one that failed.
        // Only the first is reported, as the loop ends after it.
        if (!((portSelection >> i) & 1) || midiPorts.enabled[i]) continue;
        if (isSynth(i) && rendering()) {
            // The synth has said why; no audio output is needed for a render.
            std::fprintf(stderr, "quarn-play: the built-in synth cannot render to %s\n",
                         player->options.renderFile.c_str());
            // This returns before the device list, since another device would not help a render.
            return kExitSongFailed;
        }
        if (isSynth(i))
            std::fprintf(stderr,
                         "quarn-play: no audio output: render to a file with --render FILE.wav, "
                         "or choose another device with --device:\n");
        else
            std::fprintf(stderr,
                         "quarn-play: device %u (%s) cannot be opened; choose another with "
                         "--device:\n",
                         i, deviceName(i).c_str());
        listDevices(stderr, "  ");
        break;
    }
    // Also reached when the loop finds no failed port to name, so a failed OpenPorts never ends as
    // a success.
    return kExitNoDevice;
}

platform::DeviceSettings readSettings(const std::string& path) {
    struct stat st {};
    // A missing profile is normal and gives default settings without a warning. This and the other
    // early returns skip the SynthGain step at the end.
    if (::stat(path.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "quarn-play: %s is not a regular file; its settings are ignored\n",
                     path.c_str());
        return {};
    }
    // The file may have changed since the stat; with O_NONBLOCK the open does not hang if a FIFO
    // has taken its place.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "quarn-play: cannot read %s (%s); its settings are ignored\n",
                     path.c_str(), std::strerror(errno));
        return {};
    }
    char head[256] = {};
    ssize_t n = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    // The length test comes first because n is -1 after a failed read and may be under 3 for a
    // tiny file.
    if (n >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
        std::string first(head + 3, static_cast<std::size_t>(n - 3));
        // Cuts at the first line end, or keeps everything if there is none. A mark followed by
        // "[Devices]" makes the warning name section [Devices]; a first line that does not open
        // with a bracket is called "its first line".
        first = first.substr(0, first.find_first_of("\r\n"));
        std::fprintf(stderr,
                     "quarn-play: %s starts with a UTF-8 byte order mark, which hides %s; save "
                     "it without one\n",
                     path.c_str(),
                     first.empty() || first[0] != '[' ? "its first line"
                                                      : ("section " + first).c_str());
    }
    // The mark brings only a warning; the profile is still read.
    platform::DeviceSettings settings = platform::ReadDeviceSettings(path.c_str());
    char gain[256] = {};
    // The text is fetched separately from the settings so that a missing value can be told from a
    // wrong one. Missing gives kDefaultGain silently, while "loud" or "11" gives it with a
    // warning. The parsed value serves only as the test: a good one stays as ReadDeviceSettings
    // delivered it.
    GetPrivateProfileString("Devices", "SynthGain", "", gain, sizeof gain, path.c_str());
    double value = 0;
    if (!gain[0] || !parseNumber(gain, 0, 10, value)) {
        if (gain[0])
            std::fprintf(stderr,
                         "quarn-play: %s: SynthGain '%s' is not a number from 0 to 10; using %g\n",
                         path.c_str(), gain, kDefaultGain);
        settings.synthGain = kDefaultGain;
    }
    return settings;
}

} // namespace quarnplay
