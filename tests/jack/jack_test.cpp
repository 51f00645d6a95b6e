// JACK MIDI: a private JACK server on the dummy driver, jack_midi_dump as the
// receiver, and the messages sent through midiOutShortMsg to the JACK device.
#include "platform/mmsystem/mmsystem.h"
#include "support/child.h"
#include "support/devices.h"
#include "support/files.h"
#include "tools/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using Clock = std::chrono::steady_clock;

using testsupport::Child;
using testsupport::findDevice;
using testsupport::onPath;

// The messages jack_midi_dump printed: lines "   <time>: 90 3c 64 note on ...".
std::vector<std::string> dumpedMessages(const std::string& text) {
    std::vector<std::string> messages;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::istringstream words(line.substr(colon + 2));
        std::string word, bytes;
        while (words >> word && word.size() == 2 && std::isxdigit(word[0]) &&
               std::isxdigit(word[1]))
            bytes += (bytes.empty() ? "" : " ") + word;
        if (!bytes.empty()) messages.push_back(bytes);
    }
    return messages;
}

class JackTest : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // libjack's lock-free ring buffer is not instrumented (every read of
        // it is reported), and a client slowed down this much misses the
        // server's cycles.
        GTEST_SKIP() << "JACK clients cannot run under ThreadSanitizer";
#endif
        if (!onPath("jackd") || !onPath("jack_midi_dump"))
            GTEST_SKIP() << "jackd or jack_midi_dump not installed (Debian package jackd2)";
        server_ = "quarn-test-" + std::to_string(::getpid());
        // Clients of this process and of the children find the private
        // server by name, and never start one of their own.
        ::setenv("JACK_DEFAULT_SERVER", server_.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
    }

    void TearDown() override {
        recorder_.stop(SIGINT);
        dump_.stop(SIGINT);
        jackd_.stop(SIGTERM);
        if (killed_) reclaimServerName();
        ::unsetenv("JACK_DEFAULT_SERVER");
        ::unsetenv("JACK_NO_START_SERVER");
        platform::UseTestMidiDevices({});
    }

    // Starts the private server and waits (at most 10 s) until it runs.
    void startServer() {
        ASSERT_TRUE(jackd_.start(
            {"jackd", "--no-realtime", "-n", server_, "-d", "dummy", "-r", "48000", "-p", "256"},
            folder_ / "jackd.log"));
        Child waiter;
        ASSERT_TRUE(waiter.start({"jack_wait", "-w", "-t", "10"}, folder_ / "wait.log"));
        ASSERT_EQ(waiter.wait(), 0) << "the JACK server did not start\n"
                                    << readFile(folder_ / "jackd.log");
    }

    // Kills the server as a crash would.
    void killServer() {
        jackd_.stop(SIGKILL);
        killed_ = true;
    }

    // A killed server leaves its entry in JACK's table of servers (eight at
    // most on a machine), which only a server of the same name reclaims: one
    // is started and stopped cleanly, so that killed servers do not use up
    // the table.
    void reclaimServerName() {
        Child server, waiter;
        if (!server.start({"jackd", "--no-realtime", "-n", server_, "-d", "dummy"},
                          folder_ / "reclaim.log"))
            return;
        if (waiter.start({"jack_wait", "-w", "-t", "10"}, folder_ / "wait.log")) waiter.wait();
        server.stop(SIGTERM);
    }

    // Waits (at most 10 s) until the JACK device of `client` is listed.
    int waitForDevice(const std::string& client) {
        platform::DeviceSettings settings;
        settings.midiApi = "jack";
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            platform::ConfigureMidiDevices(settings);
            if (int device = findDevice(client + ":"); device >= 0) return device;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    // What jack_midi_dump printed, once it holds `count` messages (or after 5 s).
    std::vector<std::string> waitForDumped(std::size_t count) {
        std::vector<std::string> received;
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            received = dumpedMessages(readFile(folder_ / "dump.txt"));
            if (received.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return received;
    }

    testsupport::TempDir folder_{"quarn-jack"};
    std::string server_;
    Child jackd_, dump_, recorder_;
    bool killed_ = false;
};

TEST_F(JackTest, JackMidiDumpReceivesTheMessagesInOrder) {
    startServer();
    if (HasFatalFailure()) return;
    std::string client = "quarn-dump-" + std::to_string(::getpid());
    ASSERT_TRUE(dump_.start({"stdbuf", "-oL", "jack_midi_dump", client}, folder_ / "dump.txt"));
    int device = waitForDevice(client);
    ASSERT_GE(device, 0) << "JACK server or jack_midi_dump did not come up\n"
                         << readFile(folder_ / "jackd.log") << readFile(folder_ / "dump.txt");
    EXPECT_EQ(findDevice("Quarn-"), -1) << "the player's own ports are not devices";

    HMIDIOUT handle = nullptr;
    ASSERT_EQ(midiOutOpen(&handle, static_cast<UINT>(device), 0, 0, CALLBACK_NULL),
              MMSYSERR_NOERROR);
    const std::vector<std::pair<DWORD, std::string>> sequence = {
        {0x000000FA, "fa"},       {0x000005C0, "c0 05"},    {0x00640AB0, "b0 0a 64"},
        {0x00643C90, "90 3c 64"}, {0x00504090, "90 40 50"}, {0x000000F8, "f8"},
        {0x00400DE0, "e0 0d 40"}, {0x00003C80, "80 3c 00"}, {0x00004080, "80 40 00"},
        {0x000000FC, "fc"},
    };
    // A system exclusive message (the GS reset) first, whole.
    unsigned char reset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    MIDIHDR header{reinterpret_cast<char*>(reset), sizeof reset, 0, 0, 0};
    ASSERT_EQ(midiOutPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutLongMsg(handle, &header, sizeof header), MMSYSERR_NOERROR);
    std::vector<std::string> expected = {"f0 41 10 42 12 40 00 7f 00 41 f7"};
    for (const auto& [message, text] : sequence) {
        EXPECT_EQ(midiOutShortMsg(handle, message), MMSYSERR_NOERROR);
        expected.push_back(text);
        // Spread over several process cycles of the server.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }

    std::vector<std::string> received = waitForDumped(expected.size());
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(received, expected) << readFile(folder_ / "dump.txt");
}

// The largest absolute sample of a 16-bit PCM WAV file, or -1.
int wavPeak(const fs::path& path) {
    std::vector<unsigned char> d = testsupport::readBytes(path);
    auto le = [&](std::size_t at) {
        return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 |
                                          d[at + 3] << 24);
    };
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return -1;
    for (std::size_t at = 12; at + 8 <= d.size(); at += 8 + ((le(at + 4) + 1) & ~1u)) {
        if (std::memcmp(d.data() + at, "data", 4) != 0) continue;
        std::size_t end = std::min(d.size(), at + 8 + le(at + 4));
        int peak = 0;
        for (std::size_t i = at + 8; i + 1 < end; i += 2)
            peak = std::max(peak, std::abs(int{static_cast<std::int16_t>(d[i] | d[i + 1] << 8)}));
        return peak;
    }
    return -1;
}

// The live synth: FluidSynth's JACK audio driver takes the messages from the
// send queue in its own callback; jack_rec records what it plays.
TEST_F(JackTest, SynthPlaysLiveThroughJackAudio) {
    if (!onPath("jack_rec")) GTEST_SKIP() << "jack_rec not installed (Debian package jackd2)";
    platform::DeviceSettings settings;
    settings.midiApi = "none";
    settings.audioDriver = "jack";
    platform::ConfigureMidiDevices(settings);
    if (findDevice("Built-in Synth") != 0) GTEST_SKIP() << "no General MIDI SoundFont installed";
    startServer();
    if (HasFatalFailure()) return;

    HMIDIOUT handle = nullptr;
    ASSERT_EQ(midiOutOpen(&handle, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_TRUE(recorder_.start({"jack_rec", "-f", (folder_ / "live.wav").string(), "-d", "2", "-b",
                                 "16", "fluidsynth:left", "fluidsynth:right"},
                                folder_ / "rec.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(midiOutShortMsg(handle, 0x007F3C90), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(midiOutShortMsg(handle, 0x00003C80), MMSYSERR_NOERROR);
    EXPECT_EQ(recorder_.wait(), 0) << readFile(folder_ / "rec.log");
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    EXPECT_GT(wavPeak(folder_ / "live.wav"), 1000) << "the note was not heard";
}

// A song played by quarn-play on the real clock through a JACK port: what
// jack_midi_dump receives is what the engine sent, in order.
TEST_F(JackTest, EngineOutputReachesJackInOrder) {
    startServer();
    if (HasFatalFailure()) return;
    std::string client = "quarn-song-" + std::to_string(::getpid());
    ASSERT_TRUE(dump_.start({"stdbuf", "-oL", "jack_midi_dump", client}, folder_ / "dump.txt"));
    ASSERT_GE(waitForDevice(client), 0) << readFile(folder_ / "dump.txt");

    // Division 96 at 600 BPM: a tick lasts 1 ms. Notes on two channels, a
    // program change and a controller, over about 0.4 s.
    // clang-format off
    const std::vector<unsigned char> track = {
        0x00, 0xFF, 0x51, 0x03, 0x01, 0x86, 0xA0,       // 100000 us per quarter
        0x00, 0xC0, 0x05, 0x00, 0xB1, 0x07, 0x50,       // program 5, volume on channel 2
        0x00, 0x90, 0x3C, 0x64, 0x20, 0x91, 0x40, 0x50, // notes
        0x40, 0x80, 0x3C, 0x00, 0x10, 0x81, 0x40, 0x00,
        0x60, 0x90, 0x43, 0x70, 0x40, 0x43, 0x00,       // running status, velocity 0
        0x00, 0xFF, 0x2F, 0x00};
    std::vector<unsigned char> song = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                       'M', 'T', 'r', 'k', 0, 0, 0,
                                       static_cast<unsigned char>(track.size())};
    // clang-format on
    song.reserve(song.size() + track.size()); // g++ 12 warns falsely on the insert without it
    song.insert(song.end(), track.begin(), track.end());
    const fs::path songPath = folder_ / "song.mid";
    testsupport::writeFile(songPath, song);

    Child player;
    ASSERT_TRUE(player.start({QUARN_BIN_DIR "/quarn-play", "--midi-api", "jack", "--device", client,
                              "--transport", "--dump-sent", songPath.string()},
                             folder_ / "sent.txt"));
    ASSERT_EQ(player.wait(), 0) << readFile(folder_ / "sent.txt");

    // The player's log: "<ms> <device> <bytes>", and its status lines.
    std::vector<std::string> sent;
    std::istringstream lines(readFile(folder_ / "sent.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string ms, device, byte, bytes;
        if (!(words >> ms >> device) || !std::isdigit(static_cast<unsigned char>(ms[0]))) continue;
        while (words >> byte)
            bytes += (bytes.empty() ? "" : " ") + byte;
        sent.push_back(bytes);
    }
    ASSERT_GE(sent.size(), 10u) << readFile(folder_ / "sent.txt");
    EXPECT_EQ(sent[0], "fa");
    EXPECT_EQ(sent[1], "c0 05");

    std::vector<std::string> received = waitForDumped(sent.size());
    EXPECT_EQ(received, sent) << readFile(folder_ / "dump.txt");
}

// The bytes of jack_midi_dump's messages ("90 3c 64").
std::vector<std::vector<std::uint8_t>> messageBytes(const std::vector<std::string>& messages) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const std::string& m : messages) {
        std::istringstream words(m);
        std::vector<std::uint8_t> bytes;
        unsigned byte = 0;
        while (words >> std::hex >> byte)
            bytes.push_back(static_cast<std::uint8_t>(byte));
        out.push_back(bytes);
    }
    return out;
}

int notesOn(const std::vector<std::vector<std::uint8_t>>& messages) {
    int count = 0;
    for (const auto& m : messages)
        count += m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0;
    return count;
}

// quarn-play on the real clock, playing held notes to a JACK port.
class JackPlayerTest : public JackTest {
  protected:
    // Starts the server, jack_midi_dump and the player with `devices`, and
    // waits until the port has received a few notes.
    void startPlaying(const std::vector<std::string>& extra) {
        startServer();
        if (HasFatalFailure()) return;
        client_ = "quarn-held-" + std::to_string(::getpid());
        ASSERT_TRUE(
            dump_.start({"stdbuf", "-oL", "jack_midi_dump", client_}, folder_ / "dump.txt"));
        ASSERT_GE(waitForDevice(client_), 0) << readFile(folder_ / "dump.txt");
        ASSERT_TRUE(testsupport::writeFile(folder_ / "held.mid", playtest::heldNotesSong(60)));
        std::vector<std::string> args = {
            QUARN_BIN_DIR "/quarn-play", "--midi-api", "jack", "--quiet", "--device", client_};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((folder_ / "held.mid").string());
        ASSERT_TRUE(player_.start(args, folder_ / "out.txt", folder_ / "err.txt"));
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (notesOn(messageBytes(dumpedMessages(readFile(folder_ / "dump.txt")))) < 4) {
            ASSERT_LT(Clock::now(), deadline) << readFile(folder_ / "err.txt");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // What the port received, once it has been quiet for a second (the
    // dump's own output may lag on a busy machine).
    std::vector<std::vector<std::uint8_t>> receivedWhenQuiet() {
        std::string last;
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            std::string now = readFile(folder_ / "dump.txt");
            if (now == last) break;
            last = now;
        }
        return messageBytes(dumpedMessages(last));
    }

    std::string client_;
    Child player_;
};

TEST_F(JackPlayerTest, EverySignalSilencesTheJackPort) {
    struct Case {
        const char* name;
        std::function<void(const Child&)> send;
        int status;
    };
    const Case cases[] = {
        {"SIGTERM", [](const Child& p) { p.signal(SIGTERM); }, 143},
        {"SIGHUP", [](const Child& p) { p.signal(SIGHUP); }, 129},
        {"SIGTERM to the process and its group",
         [](const Child& p) {
             p.signal(SIGTERM);
             p.signalGroup(SIGTERM);
         },
         143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPlaying({});
        if (HasFatalFailure()) return;
        c.send(player_);
        EXPECT_EQ(player_.wait(), c.status) << readFile(folder_ / "err.txt");
        auto received = receivedWhenQuiet();
        EXPECT_TRUE(playtest::notesLeftOn(received).empty())
            << playtest::notesLeftOn(received).size() << " notes left sounding\n"
            << readFile(folder_ / "dump.txt");
        dump_.stop(SIGINT);
        jackd_.stop(SIGTERM);
    }
}

TEST_F(JackPlayerTest, AKilledServerClosesTheDeviceAndTheRecorderPlaysOn) {
    const fs::path recording = folder_ / "rec.mid";
    startPlaying({"--device", "MIDI Recorder", "--record", recording.string()});
    if (HasFatalFailure()) return;
    killServer();
    // Playback goes on to the recorder: more notes reach it after the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    player_.signal(SIGINT);
    EXPECT_EQ(player_.wait(std::chrono::seconds(10)), 130);
    EXPECT_EQ(readFile(folder_ / "err.txt"), "MIDI device '" + client_ +
                                                 ":input': the JACK server has gone away; the "
                                                 "device is closed\n");
    playtest::Recording r = playtest::readRecording(testsupport::readBytes(recording));
    EXPECT_TRUE(r.valid) << r.problem;
    EXPECT_TRUE(playtest::notesLeftOn(r).empty());
}

TEST_F(JackPlayerTest, AKilledServerWithNoOtherDeviceStopsThePlayer) {
    startPlaying({});
    if (HasFatalFailure()) return;
    killServer();
    EXPECT_EQ(player_.wait(std::chrono::seconds(10)), 3);
    EXPECT_EQ(readFile(folder_ / "err.txt"),
              "MIDI device '" + client_ +
                  ":input': the JACK server has gone away; the device is closed\n"
                  "quarn-play: no output device is left; stopping\n");
}

TEST_F(JackPlayerTest, APortThatGoesAwayClosesItsDeviceAndTheRecorderPlaysOn) {
    const fs::path recording = folder_ / "rec.mid";
    startPlaying({"--device", "MIDI Recorder", "--record", recording.string()});
    if (HasFatalFailure()) return;
    dump_.stop(SIGINT); // jack_midi_dump leaves, and its port with it
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    player_.signal(SIGTERM);
    EXPECT_EQ(player_.wait(std::chrono::seconds(10)), 143);
    EXPECT_EQ(readFile(folder_ / "err.txt"),
              "MIDI device '" + client_ +
                  ":input': its JACK port has gone away; the device is closed\n");
    playtest::Recording r = playtest::readRecording(testsupport::readBytes(recording));
    EXPECT_TRUE(r.valid) << r.problem;
    EXPECT_TRUE(playtest::notesLeftOn(r).empty());
}

} // namespace
