/*
 * Turns the command line into an Options value and settles whether the run goes on. parseOptions
 * walks the arguments once: plain words join the song list, flags are switched on through a
 * pointer into Options, and the other options have their value checked and stored by setValue.
 * When the arguments run out, checkOptions judges the combinations. All three share one convention
 * with the caller: -1 means carry on, and zero or more is the exit status to leave with, so the
 * first error prints its message and ends the parse.
 */
#include "tools/quarn-play/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef QUARN_VERSION
// A build that defines QUARN_VERSION beforehand keeps its own value; otherwise --version prints
// this one.
#define QUARN_VERSION "unknown"
#endif

namespace quarnplay {

namespace {

// The ranges here are plain text beside the checks in setValue and the limits in
// platform::kSoundKeys, so a changed limit has to be changed here too.
const char* const kUsageText =
    "Usage: quarn-play [options] SONG...\n"
    "Plays Standard MIDI Files in order through the built-in synth or other MIDI outputs.\n"
    "A SONG of - is read from standard input.\n"
    "\n"
    "  --device N         output device: a number or part of its name (repeatable;\n"
    "                     default: the built-in synth, device 0)\n"
    "  --list-devices     list the MIDI output devices and the profile read, and exit\n"
    "  --soundfont FILE   SoundFont for the built-in synth\n"
    "  --gain G           gain of the built-in synth, 0 to 10 (default 0.25)\n"
    "  --reverb on|off    the synth's reverb (default on); --reverb-room R and\n"
    "                     --reverb-level L from 0 to 1 (default 0.2 and 0.9)\n"
    "  --chorus on|off    the synth's chorus (default on); --chorus-level L from\n"
    "                     0 to 10 (default 2)\n"
    "  --polyphony N      voices of the synth at once, 1 to 65535 (default 256)\n"
    "  --midi-api API     system MIDI ports through alsa (default), jack or none\n"
    "  --record FILE      the recorder device writes to FILE, beside the devices\n"
    "                     --device chose (alone without --device)\n"
    "  --loop-song        play the first song again and again\n"
    "  --loop-list        start the list again after the last song\n"
    "  --delay S          seconds to wait between songs (default 0)\n"
    "  --clock            send MIDI clock (0xF8) to the outputs\n"
    "  --transport        send MIDI Start/Stop/Continue\n"
    "  --tempo BPM        play at this tempo (10 to 1000), ignoring the song's tempo changes\n"
    "  --start-beat N     start playing at beat N\n"
    "  --track N:SET      track N (from 0) as the window's track settings set it;\n"
    "                     SET is a comma list of mute, channel=1..16,\n"
    "                     patch=0..127, volume=0..127, pan=0..127 (repeatable)\n"
    "  --max-seconds S    stop after S seconds of playing or rendering\n"
    "  --yes              play songs with damaged tracks (answers the question Yes)\n"
    "  --virtual          run on the virtual clock (as fast as possible)\n"
    "  --render FILE      render offline through the built-in synth into FILE\n"
    "  --format F         the render's format: wav, flac or ogg (default: from the\n"
    "                     file's extension, else wav)\n"
    "  --quiet            no status line\n"
    "  --progress         print \"progress MS TOTAL_MS\" lines on standard output\n"
    "  --dump-sent        print every message sent: <ms> <device> <bytes>\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE.\n"
    "Exit status: 0 when every song played, 1 when a song could not be played or\n"
    "the SoundFont, the WAV file or the recording cannot be used, 2 on a usage\n"
    "error, 3 when no output device could be used, 128 + N after signal N\n"
    "(130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 a closed output pipe).\n";

// Returns the status so that a caller can report and leave in one statement; being above zero, it
// also ends the loop in parseOptions.
int usageError(const std::string& what) {
    std::fprintf(stderr, "quarn-play: %s\nTry 'quarn-play --help'.\n", what.c_str());
    return kExitUsage;
}

// Gives the field inside `o` that a flag switches on, or null for a name that is not a flag.
// parseOptions uses the null to go on to --help, --version and the options with a value.
bool* flagOf(const std::string& name, Options& o) {
    return name == "--list-devices" ? &o.listDevices
           : name == "--loop-song"  ? &o.loopSong
           : name == "--loop-list"  ? &o.loopList
           : name == "--clock"      ? &o.sendClock
           : name == "--transport"  ? &o.sendTransport
           : name == "--yes"        ? &o.yes
           : name == "--virtual"    ? &o.virtualClock
           : name == "--dump-sent"  ? &o.dumpSent
           : name == "--quiet"      ? &o.quiet
           : name == "--progress"   ? &o.progress
                                    : nullptr;
}

// The sound key an option sets: "--reverb-room" sets ReverbRoom.
const platform::SoundKey* soundKeyOf(const std::string& name) {
    // The option's name is built from the key's: each capital becomes a dash and its small letter,
    // after one leading dash. ReverbRoom gives "-" + "-reverb" + "-room", which is --reverb-room.
    for (const platform::SoundKey& key : platform::kSoundKeys) {
        std::string option = "-";
        for (const char* c = key.name; *c; ++c) {
            if (std::isupper(static_cast<unsigned char>(*c))) option += '-';
            option += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
        // The gain is left out because --gain has a branch of its own in setValue, with its own
        // field in Options.
        if (option == name && key.number != &platform::DeviceSettings::synthGain) return &key;
    }
    return nullptr;
}

// Has to agree with setValue, whose last branch takes any name it does not know as --start-beat. A
// name added here without a branch there would set the start beat.
bool takesValue(const std::string& name) {
    if (soundKeyOf(name)) return true;
    static const char* const withValue[] = {
        "--device", "--soundfont", "--midi-api",   "--record",      "--render", "--delay",
        "--tempo",  "--gain",      "--start-beat", "--max-seconds", "--format", "--track",
    };
    for (const char* known : withValue)
        if (name == known) return true;
    return false;
}

// "N:mute,channel=C,patch=P,volume=V,pan=P" into `out`; false when it is
// not one.
bool parseTrack(const std::string& value, TrackOverride& out) {
    // With no colon, or with anything but a number from 0 to 65535 before it, there is no track to
    // set.
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos ||
        !parseInt(value.substr(0, colon).c_str(), 0, 65535, out.track))
        return false;
    std::size_t at = colon + 1;
    // The bound is <= so that an empty last item is still looked at and refused: "3:" and
    // "3:mute," both fail. For "3:mute,pan=64" the passes see "mute", then "pan=64", and then `at`
    // is past the end.
    while (at <= value.size()) {
        const std::size_t end = std::min(value.find(',', at), value.size());
        const std::string item = value.substr(at, end - at);
        // Without an equals sign `name` is the whole item and `number` is empty, which parseInt
        // refuses, so "pan" alone is an error.
        const std::size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const std::string number = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (item == "mute") {
            out.mute = true;
        } else if (name == "channel") {
            if (!parseInt(number.c_str(), 1, 16, out.channel)) return false;
        } else {
            int* field = name == "patch"    ? &out.patch
                         : name == "volume" ? &out.volume
                         : name == "pan"    ? &out.pan
                                            : nullptr;
            // An unknown name leaves `field` null and fails before it is dereferenced. Fields set
            // by earlier items stay in `out` on failure; setValue drops its local TrackOverride
            // then.
            if (!field || !parseInt(number.c_str(), 0, 127, *field)) return false;
        }
        at = end + 1;
    }
    return true;
}

// Stores the value of option `a`. Returns -1, or the status of a usage error.
int setValue(const std::string& a, const std::string& value, Options& o) {
    if (a == "--device") {
        o.devices.push_back(value);
    } else if (a == "--soundfont") {
        o.soundFont = value;
    } else if (a == "--record") {
        o.recordFile = value;
    } else if (a == "--midi-api") {
        o.midiApi = value;
        if (value != "alsa" && value != "jack" && value != "none")
            return usageError("--midi-api takes alsa, jack or none: " + value);
    } else if (const platform::SoundKey* key = soundKeyOf(a)) {
        double number = 0;
        // A key with a flag member takes the words on and off, stored as 1 and 0; the other keys
        // take a number within their own limits.
        const bool onOff = key->flag != nullptr;
        if (onOff && (value == "on" || value == "off"))
            number = value == "on";
        else if (onOff || !parseNumber(value, key->low, key->high, number) ||
                 (key->whole && number != static_cast<int>(number))) {
            // The range check comes before the whole-number check, so the cast to int sees just a
            // number between key->low and key->high. For a whole key, 64 passes and 64.5 ends
            // here.
            char range[64];
            std::snprintf(range, sizeof range, "a number from %g to %g", key->low, key->high);
            return usageError(a + " takes " + (onOff ? "on or off" : range) + ": " + value);
        }
        // Repeated options are appended, not merged, so the list keeps the order of the command
        // line.
        o.sound.emplace_back(key, number);
    } else if (a == "--track") {
        TrackOverride track;
        if (!parseTrack(value, track))
            return usageError("--track takes N:SET, SET a comma list of mute, channel=1..16, "
                              "patch=, volume= and pan=0..127: " +
                              value);
        o.tracks.push_back(track);
    } else if (a == "--format") {
        if (value != "wav" && value != "flac" && value != "ogg")
            return usageError("--format takes wav, flac or ogg: " + value);
        o.format = value;
    } else if (a == "--render") {
        o.renderFile = value;
    } else if (a == "--delay") {
        if (!parseInt(value.c_str(), 0, 3600, o.delaySeconds))
            return usageError("--delay takes seconds from 0 to 3600: " + value);
    } else if (a == "--tempo") {
        if (!parseInt(value.c_str(), 10, 1000, o.tempo))
            return usageError("--tempo takes a BPM from 10 to 1000: " + value);
    } else if (a == "--gain") {
        if (!parseNumber(value, 0, 10, o.gain))
            return usageError("--gain takes a number from 0 to 10: " + value);
        // Tells a gain the user asked for from the default that o.gain starts with, even when both
        // are the same number.
        o.gainGiven = true;
    } else if (a == "--max-seconds") {
        // The lower bound is one millisecond because checkLimits reads 0 as no limit and cuts the
        // value to whole milliseconds.
        if (!parseNumber(value, 0.001, 1e7, o.maxSeconds))
            return usageError("--max-seconds takes a number of seconds above 0: " + value);
    } else if (!parseInt(value.c_str(), 1, 65535, o.startBeat)) {
        return usageError("--start-beat takes a beat from 1 to 65535: " + value);
    }
    return -1;
}

// What the options ask for together. Returns -1, or the status of a usage
// error.
int checkOptions(const Options& o) {
    if (o.loopSong && o.loopList)
        return usageError("--loop-song and --loop-list exclude each other");
    if (!o.format.empty() && o.renderFile.empty())
        return usageError("--format is the format of --render FILE; it needs --render");
    if (!o.renderFile.empty() && (!o.devices.empty() || !o.recordFile.empty()))
        return usageError("--render renders through the built-in synth alone; it takes no "
                          "--device or --record");
    // Standard input is read to its end once, so a second "-" would have nothing of its own to
    // play.
    std::size_t fromStdin = 0;
    for (const std::string& s : o.songs)
        fromStdin += s == "-";
    if (fromStdin > 1) return usageError("standard input (-) can be given only once");
    // Listing the devices is the one request that makes sense without a song.
    if (!o.listDevices && o.songs.empty()) return usageError("no song given");
    return -1;
}

} // namespace

// strtol reports overflow through errno alone, hence the reset before the call. The test of *text
// is needed because an empty string would otherwise pass as 0; a tail as in "12x" leaves *end set
// and fails.
bool parseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || errno || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// from_chars ignores the locale and takes no leading blank or plus sign. It does read "nan", which
// the negated range test refuses, since every comparison with NaN is false.
bool parseNumber(const std::string& text, double low, double high, double& out) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            // After "--" the rest are songs even when they begin with a dash.
            for (++i; i < argc; ++i)
                o.songs.push_back(argv[i]);
            break;
        }
        // A lone "-" is too short to be an option and becomes the song read from standard input.
        if (a.size() < 2 || a[0] != '-') {
            o.songs.push_back(a);
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Splits at the first equals sign, so --track=0:channel=3 keeps "0:channel=3" as its
        // value. Options with a single dash are not split.
        if (std::size_t eq = a.find('='); a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inlineValue = true;
        }
        bool* flag = flagOf(a, o);
        const bool help = a == "-h" || a == "--help";
        if (flag || help || a == "--version") {
            if (inlineValue) return usageError(a + " takes no value");
            if (help) {
                std::fputs(kUsageText, stdout);
                return 0;
            }
            if (!flag) {
                std::printf("quarn-play %s\n", QUARN_VERSION);
                return 0;
            }
            *flag = true;
            continue;
        }
        if (!takesValue(a)) return usageError("unknown option " + a);
        // The next argument is taken as it stands, even if it begins with a dash. An inline value
        // may be empty, as in --device=, and does not use up the next argument.
        if (!inlineValue) {
            if (i + 1 >= argc) return usageError("missing value for " + a);
            value = argv[++i];
        }
        if (int rc = setValue(a, value, o); rc >= 0) return rc;
    }
    return checkOptions(o);
}

} // namespace quarnplay
