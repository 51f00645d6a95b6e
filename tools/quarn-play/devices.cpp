#include "devices.h"

#include "options.h"
#include "platform/kernel/profile.h"
#include "transport/ports.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnplay {

namespace {

bool isSynth(UINT id) {
    MIDIOUTCAPS caps{};
    return midiOutGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
           caps.wTechnology == MOD_SWSYNTH;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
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

bool selectDevices(const std::vector<std::string>& wanted, DWORD& mask) {
    const UINT count = midiOutGetNumDevs();
    mask = 0;
    if (wanted.empty()) {
        if (count == 0) {
            std::fprintf(stderr, "quarn-play: no MIDI output device is available\n");
            return false;
        }
        mask = 1;
        return true;
    }
    for (const std::string& w : wanted) {
        int number = 0;
        bool found = false;
        if (parseInt(w.c_str(), 0, kMaxPorts - 1, number) && static_cast<UINT>(number) < count) {
            mask |= 1u << number;
            found = true;
        } else {
            for (UINT i = 0; i < count && i < kMaxPorts; ++i) {
                if (containsIgnoringCase(deviceName(i), w)) {
                    mask |= 1u << i;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            std::fprintf(stderr,
                         "quarn-play: no MIDI output device matches '%s'; the devices are:\n",
                         w.c_str());
            listDevices(stderr, "  ");
            return false;
        }
    }
    return true;
}

bool openDevices() {
    if (OpenPorts()) return true;
    const UINT count = midiOutGetNumDevs();
    for (UINT i = 0; i < count && i < kMaxPorts; ++i) {
        if (!((portSelection >> i) & 1) || midiPorts.enabled[i]) continue;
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
    return false;
}

platform::DeviceSettings readSettings(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "quarn-play: %s is not a regular file; its settings are ignored\n",
                     path.c_str());
        return {};
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "quarn-play: cannot read %s (%s); its settings are ignored\n",
                     path.c_str(), std::strerror(errno));
        return {};
    }
    char head[256] = {};
    ssize_t n = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    if (n >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
        std::string first(head + 3, static_cast<std::size_t>(n - 3));
        first = first.substr(0, first.find_first_of("\r\n"));
        std::fprintf(stderr,
                     "quarn-play: %s starts with a UTF-8 byte order mark, which hides %s; save "
                     "it without one\n",
                     path.c_str(),
                     first.empty() || first[0] != '[' ? "its first line"
                                                      : ("section " + first).c_str());
    }
    platform::DeviceSettings settings = platform::ReadDeviceSettings(path.c_str());
    char gain[256] = {};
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
