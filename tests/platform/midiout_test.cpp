// MIDI output: handles, the send observer, test devices, the recorder's file,
// the synth's offline render and the device list without MIDI subsystems.
#include "platform/mmsystem/mmsystem.h"
#include "support/devices.h"
#include "support/files.h"
#include "support/send_log.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using testsupport::deviceName;
using testsupport::findDevice;

namespace fs = std::filesystem;

// One observed send, cut down to the two values the tests check; the defaulted == lets gtest
// compare whole lists of them.
struct Captured {
    UINT device;
    DWORD message;
    bool operator==(const Captured&) const = default;
};

// Collects what the observer sees, while it is there.
class Capture {
  public:
    // Observation lasts as long as this object. The destructor body runs before log_ is destroyed,
    // so sends are no longer watched when the log goes away. stopObserving is static, so it takes
    // no particular log: keep one Capture alive at a time.
    Capture() { log_.observeSends(); }
    ~Capture() { testsupport::SendLog::stopObserving(); }
    // Builds a new list on each call, so a result can outlive the Capture it came from;
    // RemovedObserverIsCalledNoMore relies on that.
    std::vector<Captured> seen() const {
        std::vector<Captured> out;
        for (const testsupport::SentMessage& s : log_.messages())
            out.push_back({s.device, s.message});
        return out;
    }

  private:
    testsupport::SendLog log_;
};

// Makes a handle from a bare number. The tests use it for handles that no open returned, and as a
// non-null start value that shows a failed open writes null.
HMIDIOUT forged(std::uintptr_t value) {
    return reinterpret_cast<HMIDIOUT>(value);
}

// Uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value. After
// a failed open the test is marked failed but goes on with whatever handle it got.
HMIDIOUT openOrFail(UINT device) {
    HMIDIOUT handle = nullptr;
    EXPECT_EQ(midiOutOpen(&handle, device, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_NE(handle, nullptr);
    return handle;
}

class MidiOutTest : public ::testing::Test {
  protected:
    // The clock and the device list outlive a single test, so both are put back here. gtest runs
    // this after a failed ASSERT too, which keeps one failing test from disturbing the next.
    void TearDown() override {
        if (platform::VirtualClockActive()) platform::UseRealClock();
        platform::UseTestMidiDevices({});
    }
};

TEST_F(MidiOutTest, TestDevicesReplaceTheListAndOpenAsMarked) {
    // Longer than a caps record can hold: the name must come back cut to MAXPNAMELEN - 1
    // characters, leaving room for the closing NUL.
    std::string longName(100, 'x');
    // The true on dev1 marks a device that is listed but refuses to open.
    platform::UseTestMidiDevices({{"dev0"}, {"dev1", true}, {longName}});
    ASSERT_EQ(midiOutGetNumDevs(), 3u);
    EXPECT_EQ(deviceName(0), "dev0");
    EXPECT_EQ(deviceName(2), std::string(MAXPNAMELEN - 1, 'x'));

    // Starts non-null, so the null check below proves that the failed open cleared it.
    HMIDIOUT handle = forged(1234);
    EXPECT_NE(midiOutOpen(&handle, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(handle, nullptr);
    // With three devices the valid numbers are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(midiOutOpen(&handle, 3, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    MIDIOUTCAPS caps{};
    EXPECT_EQ(midiOutGetDevCaps(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

    HMIDIOUT first = openOrFail(0);
    // A device has one open handle at a time: the second open is refused while the first handle
    // still holds dev0.
    HMIDIOUT second = nullptr;
    EXPECT_EQ(midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutClose(first), MMSYSERR_NOERROR);
}

TEST_F(MidiOutTest, CapsRecordSmallerThanFullIsFilledOnlyThatFar) {
    platform::UseTestMidiDevices({{"dev0"}});
    // The 8 extra bytes catch a write past the full record. The call is told the record has 4
    // bytes, so all from index 4 on must keep the 0xAB fill.
    unsigned char record[sizeof(MIDIOUTCAPS) + 8];
    std::memset(record, 0xAB, sizeof record);
    ASSERT_EQ(midiOutGetDevCaps(0, reinterpret_cast<MIDIOUTCAPS*>(record), 4), MMSYSERR_NOERROR);
    for (std::size_t i = 4; i < sizeof record; ++i)
        ASSERT_EQ(record[i], 0xAB) << i;
}

TEST_F(MidiOutTest, BadHandlesSendNothing) {
    platform::UseTestMidiDevices({{"dev0"}});
    Capture capture;
    // Opened and closed first to get a value that was once a valid handle, the likeliest bad
    // handle in a real program.
    HMIDIOUT closed = openOrFail(0);
    ASSERT_EQ(midiOutClose(closed), MMSYSERR_NOERROR);
    HMIDIOUT open = openOrFail(0);
    EXPECT_NE(open, closed) << "a new open must not bring a closed handle back";

    auto raw = reinterpret_cast<std::uintptr_t>(open);
    // Null, a closed handle, two values close to the live one, an arbitrary number and all bits
    // set. The near misses would get through a check that only looked at a rough address range.
    for (HMIDIOUT bad : {forged(0), closed, forged(raw + 64), forged(raw + 1), forged(0xDEADBEEF),
                         forged(~std::uintptr_t{0})}) {
        EXPECT_EQ(midiOutShortMsg(bad, 0x00403C90), MMSYSERR_INVALHANDLE) << bad;
        EXPECT_EQ(midiOutClose(bad), MMSYSERR_INVALHANDLE) << bad;
    }
    // Checked before the good send, so a message let through by a bad handle cannot be mistaken
    // for it. The good send then shows that none of the refused closes touched the open device.
    EXPECT_TRUE(capture.seen().empty());
    EXPECT_EQ(midiOutShortMsg(open, 0x00403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(capture.seen(), (std::vector<Captured>{{0, 0x00403C90}}));
    EXPECT_EQ(midiOutClose(open), MMSYSERR_NOERROR);
}

TEST_F(MidiOutTest, ObserverSeesTheBytesThatGoOut) {
    platform::UseTestMidiDevices({{"dev0"}, {"dev1"}});
    Capture capture;
    // Uses device 1, so an observer that was told device 0 regardless would fail the comparison.
    HMIDIOUT dev1 = openOrFail(1);
    // A short message packs the status in the lowest byte and the data bytes above it. In
    // 0x00FF80B0 the status is B0 and the data are 80 and FF; masked to 7 bits they become 00 and
    // 7F, hence 0x007F00B0. In 0x00AA05C2 the AA is dropped, as a program change has one data
    // byte.
    struct Case {
        DWORD sent;
        DWORD out; // 0: not sent
    };
    const Case cases[] = {
        {0x00643C90, 0x00643C90}, // note on: three bytes
        {0x00002080, 0x00002080}, // note off, velocity 0
        {0x00407FE3, 0x00407FE3}, // pitch bend
        {0x00AA05C2, 0x000005C2}, // program change: two bytes
        {0x003F30D9, 0x000030D9}, // channel pressure: two bytes
        {0x00FF80B0, 0x007F00B0}, // data bytes are 7-bit on the wire
        {0x00FFFFF8, 0x000000F8}, // real-time messages are one byte
        {0x000000FA, 0x000000FA}, {0x000000FB, 0x000000FB},
        {0x000000FC, 0x000000FC}, {0x00000040, 0}, // no status byte
        {0x00000000, 0},          {0x000012F0, 0}, // no system exclusive in a short message
    };
    // Holds the accepted cases in the order sent, so the final comparison checks order and absence
    // of extras as well as the bytes.
    std::vector<Captured> expected;
    for (const Case& c : cases) {
        MMRESULT result = midiOutShortMsg(dev1, c.sent);
        // A message that is not sent must also be reported as an error to the caller, not dropped
        // silently.
        EXPECT_EQ(result == MMSYSERR_NOERROR, c.out != 0) << std::hex << c.sent;
        if (c.out) expected.push_back({1, c.out});
    }
    EXPECT_EQ(capture.seen(), expected);
    EXPECT_EQ(midiOutClose(dev1), MMSYSERR_NOERROR);
}

TEST_F(MidiOutTest, RemovedObserverIsCalledNoMore) {
    platform::UseTestMidiDevices({{"dev0"}});
    HMIDIOUT handle = openOrFail(0);
    std::vector<Captured> seen;
    {
        Capture capture;
        midiOutShortMsg(handle, 0x90);
        // Copied out while the Capture is alive, since its log is gone after the closing brace.
        seen = capture.seen();
    }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(midiOutShortMsg(handle, 0x00403C90), MMSYSERR_NOERROR); // no observer: no crash
    midiOutClose(handle);
}

// Several threads send while the device is closed and opened again: after
// midiOutClose returns, no send reaches the closed device.
std::atomic<bool> deviceClosed[2];
// Sends the observer saw for a device already marked closed. These counters are at namespace scope
// because the observer is a plain function, and atomic because several sender threads run it at
// once.
std::atomic<int> sendsAfterClose{0};
// Shows that the senders really reached a device; without it, zero late sends would also pass when
// nothing was sent.
std::atomic<int> sendsSeen{0};

// The device number indexes deviceClosed, which has two entries, so the test that installs this
// may list no more than two devices.
void observeClosing(void*, UINT device, DWORD) {
    if (deviceClosed[device].load()) sendsAfterClose.fetch_add(1);
    sendsSeen.fetch_add(1);
}

TEST_F(MidiOutTest, CloseWhileOtherThreadsSendIsSafe) {
    platform::UseTestMidiDevices({{"dev0"}, {"dev1"}});
    platform::SetMidiSendObserver(&observeClosing, nullptr);
    // Still holds the old handle after each close until the next open stores a new one, so the
    // senders keep using a closed handle on purpose. Before the first open they send to null,
    // which is refused.
    std::atomic<HMIDIOUT> current{nullptr};
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&] {
            while (!stop.load())
                midiOutShortMsg(current.load(), 0x00403C90);
        });
    for (int round = 0; round < 300; ++round) {
        // Alternating devices leaves the closed mark in place for a while. Round 0 closes device
        // 0, round 1 clears the mark of device 1 alone, so a late send to device 0 is still caught
        // until round 2 opens it again.
        UINT device = round % 2;
        // Must come before the new handle is published, or a rightful send to the reopened device
        // would count as late.
        deviceClosed[device].store(false);
        HMIDIOUT handle = openOrFail(device);
        current.store(handle);
        std::this_thread::yield();
        // On a loaded machine the senders may not run at all for a while:
        // the first handle stays open until some send has reached it.
        for (int wait = 0; round == 0 && sendsSeen.load() == 0 && wait < 5000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
        // Set after midiOutClose has returned: sends that overlap the close are allowed, those
        // seen afterwards are not.
        deviceClosed[device].store(true);
    }
    stop.store(true);
    for (auto& t : senders)
        t.join();
    // Removed once the senders have been joined, so the count is final and later tests start
    // without this observer.
    platform::SetMidiSendObserver(nullptr, nullptr);
    EXPECT_EQ(sendsAfterClose.load(), 0);
    EXPECT_GT(sendsSeen.load(), 0);
}

// A tiny Standard MIDI File reader: the events of a format 0 file with
// absolute times.
struct FileEvent {
    // Counted from the start of the track: the sum of all deltas so far, not the delta stored in
    // the file.
    std::uint32_t tick;
    std::vector<unsigned char> bytes; // status and data as stored
    bool operator==(const FileEvent&) const = default;
};

// A format of -1 means the file header was not accepted. If just the track header is wrong, the
// header fields are filled and events stays empty.
struct MidiFile {
    int format = -1, tracks = 0, division = 0;
    std::vector<FileEvent> events;
};

// Most significant byte first, as MIDI files store numbers: 01 F4 gives 1 * 256 + 244 = 500. at()
// throws on a file cut short, which fails the test instead of reading past the buffer.
std::uint32_t readBE(const std::vector<unsigned char>& d, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | d.at(at + static_cast<std::size_t>(i));
    return v;
}

// Expects the 14-byte file header followed directly by one track, whose 8-byte header puts the
// first event at 22. From there it alternates between a delta time and one whole event until the
// declared end.
MidiFile parseMidiFile(const std::vector<unsigned char>& d) {
    MidiFile file;
    if (d.size() < 22 || std::memcmp(d.data(), "MThd", 4) != 0 || readBE(d, 4, 4) != 6) return file;
    file.format = static_cast<int>(readBE(d, 8, 2));
    file.tracks = static_cast<int>(readBE(d, 10, 2));
    file.division = static_cast<int>(readBE(d, 12, 2));
    if (std::memcmp(d.data() + 14, "MTrk", 4) != 0) return file;
    // The track is the last thing in the file, so its declared length must lead exactly to the
    // file's end. A recorder that failed to fill in the length on close would show up here.
    std::size_t end = 22 + readBE(d, 18, 4);
    EXPECT_EQ(end, d.size()) << "track length";
    std::size_t pos = 22;
    std::uint32_t tick = 0;
    // Reads a variable-length number: 7 bits per byte, high bits first, with the top bit set on
    // each byte but the last. The bytes 8C 97 30 give 12, 23 and 48, so (12 * 128 + 23) * 128 + 48
    // = 199600, the gap from tick 500 to 200100 in the recorder test.
    auto quantity = [&] {
        std::uint32_t v = 0;
        unsigned char b = 0;
        do {
            b = d.at(pos++);
            v = v << 7 | (b & 0x7F);
        } while (b & 0x80);
        return v;
    };
    while (pos < end) {
        tick += quantity();
        unsigned char status = d.at(pos);
        std::size_t length = 0;
        // A meta event is FF, a type, a length and that many bytes. For FF 51 03 07 A1 20, pos
        // skips two bytes, the length reads as 3, and all six bytes are kept as the event.
        if (status == 0xFF) {
            std::size_t start = pos;
            pos += 2;
            length = quantity();
            pos += length;
            file.events.push_back({tick,
                                   {d.begin() + static_cast<std::ptrdiff_t>(start),
                                    d.begin() + static_cast<std::ptrdiff_t>(pos)}});
            continue;
        }
        // The length is read as a single byte, which holds for system exclusive data of up to 127
        // bytes.
        if (status == 0xF7 || status == 0xF0) {
            length = 2 + d.at(pos + 1);
        } else {
            EXPECT_GE(status, 0x80) << "running status is not written";
            // Program change (Cx) and channel pressure (Dx) carry one data byte, the other channel
            // messages two; the status byte is counted in the length.
            length = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
        }
        file.events.push_back({tick,
                               {d.begin() + static_cast<std::ptrdiff_t>(pos),
                                d.begin() + static_cast<std::ptrdiff_t>(pos + length)}});
        pos += length;
    }
    return file;
}

// Keeps the machine's own MIDI ports out of the list, so a test sees just the built-in devices
// wherever it runs.
platform::DeviceSettings settingsWithoutPorts() {
    platform::DeviceSettings settings;
    settings.midiApi = "none";
    return settings;
}

TEST_F(MidiOutTest, RecorderWritesAStandardMidiFileInMilliseconds) {
    testsupport::TempDir folder("quarn-midiout");
    auto settings = settingsWithoutPorts();
    settings.recorderFile = folder / "rec.mid";
    platform::ConfigureMidiDevices(settings);
    int recorder = findDevice("MIDI Recorder");
    ASSERT_GE(recorder, 0);
    // Starts away from zero to show that times in the file count from the open and not from the
    // clock's zero: a note sent at 5010 must be stored at tick 10.
    ASSERT_TRUE(platform::UseVirtualClock(5000));

    HMIDIOUT handle = openOrFail(static_cast<UINT>(recorder));
    platform::RunVirtualClockUntil(5010);
    midiOutShortMsg(handle, 0x00643C90);
    platform::RunVirtualClockUntil(5020);
    midiOutShortMsg(handle, 0x000005C0);
    midiOutShortMsg(handle, 0x000000F8);
    platform::RunVirtualClockUntil(5500);
    midiOutShortMsg(handle, 0x00003C80);
    platform::RunVirtualClockUntil(5000 + 200000); // a delta of several bytes
    midiOutShortMsg(handle, 0x000000FC);
    // Closing 100 ms after the last message puts the end-of-track event at 200100, so silence at
    // the end of a recording is kept.
    platform::RunVirtualClockUntil(5000 + 200100);
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);

    MidiFile file = parseMidiFile(testsupport::readBytes(folder / "rec.mid"));
    EXPECT_EQ(file.format, 0);
    EXPECT_EQ(file.tracks, 1);
    // Together with the tempo of 500000 us per quarter note, 500 ticks per quarter make one tick
    // 1000 us.
    EXPECT_EQ(file.division, 500);
    // The clock and the stop are the player's, not the song's: left out.
    std::vector<FileEvent> expected = {
        {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, // 500000 us: a tick is a millisecond
        {10, {0x90, 0x3C, 0x64}},
        {20, {0xC0, 0x05}},
        {500, {0x80, 0x3C, 0x00}},
        {200100, {0xFF, 0x2F, 0x00}},
    };
    EXPECT_EQ(file.events, expected);

    // A second opinion from an independent reader, where that tool is installed. It prints
    // decimals: note 3C is 60 and velocity 64 is 100.
    if (fs::exists("/usr/bin/midicsv")) {
        testsupport::ToolRun csv =
            testsupport::runTool("/usr/bin/midicsv " + (folder / "rec.mid").string() + " 2>&1");
        EXPECT_EQ(csv.status, 0) << "midicsv cannot read the recording";
        const std::string& text = csv.out;
        EXPECT_NE(text.find("10, Note_on_c, 0, 60, 100"), std::string::npos) << text;
    }
}

TEST_F(MidiOutTest, RecorderKeepsEveryMessageFromSeveralThreads) {
    testsupport::TempDir folder("quarn-midiout");
    auto settings = settingsWithoutPorts();
    settings.recorderFile = folder / "rec.mid";
    platform::ConfigureMidiDevices(settings);
    HMIDIOUT handle = openOrFail(static_cast<UINT>(findDevice("MIDI Recorder")));
    // Each thread sends on its own channel, 0x90 to 0x93, so the file can be split by sender again
    // afterwards.
    constexpr int kThreads = 4, kEach = 5000;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([handle, t] {
            for (int i = 0; i < kEach; ++i) {
                midiOutShortMsg(handle, static_cast<DWORD>(0x90 + t) | (i % 128) << 8 | 1 << 16);
                // The short pauses give the recorder's writer time to empty the queue: here no
                // message may be lost, unlike in the test that overfills it.
                if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    for (auto& t : senders)
        t.join();
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);

    MidiFile file = parseMidiFile(testsupport::readBytes(folder / "rec.mid"));
    // Serves as both count and expected note: message number n of a thread carries note n % 128,
    // so a lost or swapped message shows as a mismatch. The tempo and end-of-track events start
    // with FF and fall outside the range tested below.
    int perChannel[kThreads] = {};
    for (const FileEvent& e : file.events)
        if (e.bytes[0] >= 0x90 && e.bytes[0] < 0x90 + kThreads) {
            // Each thread's messages stay in its order.
            EXPECT_EQ(e.bytes[1], perChannel[e.bytes[0] - 0x90] % 128);
            ++perChannel[e.bytes[0] - 0x90];
        }
    for (int count : perChannel)
        EXPECT_EQ(count, kEach);
}

// A send to a full queue drops the message and counts it: what the file
// holds and what was counted lost add up to what was sent.
TEST_F(MidiOutTest, RecorderCountsWhatAFullQueueDrops) {
    testsupport::TempDir folder("quarn-midiout");
    auto settings = settingsWithoutPorts();
    settings.recorderFile = folder / "rec.mid";
    platform::ConfigureMidiDevices(settings);
    HMIDIOUT handle = openOrFail(static_cast<UINT>(findDevice("MIDI Recorder")));
    constexpr int kSent = 400000; // several times the queue, faster than its writer
    for (int i = 0; i < kSent; ++i)
        midiOutShortMsg(handle, 0x90u | (i % 128) << 8 | 1u << 16);
    // Has to be read before the close, since a closed handle reports 0.
    const std::uint64_t lost = platform::MidiOutLostMessages(handle);
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(platform::MidiOutLostMessages(handle), 0u) << "closed handle";

    MidiFile file = parseMidiFile(testsupport::readBytes(folder / "rec.mid"));
    std::uint64_t recorded = 0;
    for (const FileEvent& e : file.events)
        recorded += e.bytes[0] == 0x90;
    // The sum is checked and not the loss itself, which depends on how fast the machine writes. It
    // holds just as well when nothing is dropped.
    EXPECT_EQ(recorded + lost, static_cast<std::uint64_t>(kSent));
}

// The window program's recorder never replaces a recording: each open is a
// new file beside the named one, which the handle tells. A named file
// without that setting (quarn-play --record FILE) is replaced.
TEST_F(MidiOutTest, EachRecordingIsANewFileUnlessTheFileIsToBeReplaced) {
    testsupport::TempDir folder("quarn-midiout");
    for (bool newFiles : {true, false}) {
        SCOPED_TRACE(newFiles);
        // Both passes share the folder but use different file names, so the files of the first
        // cannot affect the second.
        auto settings = settingsWithoutPorts();
        settings.recorderFile = folder / (newFiles ? "take.mid" : "named.mid");
        settings.newRecordingFiles = newFiles;
        platform::ConfigureMidiDevices(settings);
        const UINT recorder = static_cast<UINT>(findDevice("MIDI Recorder"));
        std::vector<std::string> files;
        for (int take = 0; take < 3; ++take) {
            HMIDIOUT handle = openOrFail(recorder);
            // Asked while the handle is open: the name is chosen per open and may differ from the
            // configured one.
            files.push_back(platform::MidiOutFile(handle));
            // Or-ing the take into the note byte works because the two low bits of 3C are zero:
            // takes 0, 1 and 2 give 3C, 3D and 3E.
            midiOutShortMsg(handle, 0x00643C90u | static_cast<DWORD>(take) << 8);
            ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
        }
        const std::string stem = (folder / (newFiles ? "take" : "named")).string();
        const std::vector<std::string> want =
            newFiles ? std::vector<std::string>{stem + ".mid", stem + "-2.mid", stem + "-3.mid"}
                     : std::vector<std::string>(3, stem + ".mid");
        EXPECT_EQ(files, want);
        // Each file holds its own take: the note 60, 61, 62 it was sent.
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Event 0 is the tempo, so the note is event 1. When the file is replaced, all three
            // names point to the same file, which holds the last take, note 3E.
            const MidiFile file = parseMidiFile(testsupport::readBytes(files[i]));
            ASSERT_GE(file.events.size(), 2u);
            EXPECT_EQ(file.events[1].bytes[1], newFiles ? 0x3C + i : 0x3E);
        }
    }
    EXPECT_EQ(platform::MidiOutFile(nullptr), "");
}

TEST_F(MidiOutTest, RecorderThatCannotCreateItsFileFailsToOpen) {
    auto settings = settingsWithoutPorts();
    settings.recorderFile = "/nonexistent-folder/rec.mid";
    platform::ConfigureMidiDevices(settings);
    HMIDIOUT handle = forged(7);
    EXPECT_NE(midiOutOpen(&handle, static_cast<UINT>(findDevice("MIDI Recorder")), 0, 0, 0),
              MMSYSERR_NOERROR);
    EXPECT_EQ(handle, nullptr);
    // The reason is kept apart from the result code, so a caller can show which file failed and
    // why.
    EXPECT_EQ(platform::MidiOutOpenError(),
              "recorder: cannot create /nonexistent-folder/rec.mid: No such file or directory");
}

// All zero with no samples when parseWav does not accept the header.
struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples; // interleaved
};

// Accepts one layout: a 44-byte header with the sample data right after it. Extra chunks before
// the data would make it return an empty Wav.
Wav parseWav(const std::vector<unsigned char>& d) {
    // Least significant byte first, so it walks from the last byte down: 44 AC 00 00 gives 0xAC44
    // = 44100.
    auto le = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | d.at(at + static_cast<std::size_t>(i));
        return v;
    };
    Wav wav;
    if (d.size() < 44 || std::memcmp(d.data(), "RIFF", 4) != 0 ||
        std::memcmp(d.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(d.data() + 36, "data", 4) != 0)
        return wav;
    // The RIFF size leaves out its own tag and size field, 8 bytes; the data size leaves out the
    // whole 44-byte header.
    EXPECT_EQ(le(4, 4), d.size() - 8);
    EXPECT_EQ(le(40, 4), d.size() - 44);
    EXPECT_EQ(le(20, 2), 1u); // PCM
    wav.channels = static_cast<int>(le(22, 2));
    wav.rate = static_cast<int>(le(24, 4));
    wav.bits = static_cast<int>(le(34, 2));
    for (std::size_t at = 44; at + 1 < d.size(); at += 2)
        wav.samples.push_back(static_cast<std::int16_t>(le(at, 2)));
    return wav;
}

// Loudest sample between two times. It assumes stereo: the time is cut to a whole frame before
// doubling, so 302 ms at 44100 Hz is frame 13318 and index 26636. The end is limited to the
// samples present, and a window past them gives 0.
int peak(const Wav& wav, double fromMs, double toMs) {
    auto from = static_cast<std::size_t>(fromMs * wav.rate / 1000) * 2;
    auto to = std::min(wav.samples.size(), static_cast<std::size_t>(toMs * wav.rate / 1000) * 2);
    int most = 0;
    // Widened to int before abs, as -32768 has no positive counterpart in 16 bits.
    for (std::size_t i = from; i < to; ++i)
        most = std::max(most, std::abs(int{wav.samples[i]}));
    return most;
}

TEST_F(MidiOutTest, SynthOnFileDriverRendersFollowingTheClock) {
    testsupport::TempDir folder("quarn-midiout");
    auto settings = settingsWithoutPorts();
    settings.audioDriver = "file";
    settings.audioFile = folder / "out.wav";
    platform::ConfigureMidiDevices(settings);
    int synth = findDevice("Built-in Synth");
    if (synth < 0) GTEST_SKIP() << "no General MIDI SoundFont installed";
    // Clock time 1000 becomes the start of the audio file, so the note sent at 1300 belongs 300 ms
    // into it.
    ASSERT_TRUE(platform::UseVirtualClock(1000));

    HMIDIOUT handle = openOrFail(static_cast<UINT>(synth));
    midiOutShortMsg(handle, 0x000000C0);
    platform::RunVirtualClockUntil(1300);
    midiOutShortMsg(handle, 0x007F3C90); // note on at 300 ms
    platform::RunVirtualClockUntil(1800);
    midiOutShortMsg(handle, 0x00003C80);
    // Renders up to clock time 2500, which is 1500 ms of audio. The clock stands at 1800 then, and
    // its later step to 2000 must not add the same stretch again.
    platform::RenderSynthAudio(2500);     // a tail beyond the clock
    platform::RunVirtualClockUntil(2000); // earlier than what is rendered: nothing more
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);

    Wav wav = parseWav(testsupport::readBytes(folder / "out.wav"));
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    ASSERT_EQ(wav.rate, 44100);
    // 44100 * 3 / 2 is 66150 frames, times two channels 132300 samples.
    EXPECT_EQ(wav.samples.size(), 44100u * 3 / 2 * 2) << "1500 ms of stereo frames";
    // The windows stop 1 ms before the note and start 2 ms after it, leaving a little room around
    // its exact start; the limit of 8 allows for a faint noise floor.
    EXPECT_LT(peak(wav, 0, 299), 8) << "silent before the note";
    EXPECT_GT(peak(wav, 302, 800), 1000) << "the note sounds from its time on";
}

TEST_F(MidiOutTest, SynthThatCannotStartFailsItsOpen) {
    // A null soundFont leaves the default setting alone, so that case gets past the font and fails
    // at the audio driver.
    struct Case {
        const char* soundFont;
        const char* audioDriver;
        const char* reason; // how the reason the failed open tells begins
    };
    const Case cases[] = {
        {"/nonexistent/font.sf2", "file",
         "synth: SoundFont /nonexistent/font.sf2: No such file or directory"},
        {nullptr, "no-such-driver", "synth: no audio output could be opened ("},
    };
    for (const Case& c : cases) {
        testsupport::TempDir folder("quarn-midiout");
        auto settings = settingsWithoutPorts();
        if (c.soundFont) settings.soundFont = c.soundFont;
        settings.audioDriver = c.audioDriver;
        settings.audioFile = folder / "out.wav";
        platform::ConfigureMidiDevices(settings);
        int synth = findDevice("Built-in Synth");
        if (synth < 0) continue; // no SoundFont installed at all
        HMIDIOUT handle = forged(7);
        EXPECT_EQ(midiOutOpen(&handle, static_cast<UINT>(synth), 0, 0, 0), MMSYSERR_ERROR)
            << c.audioDriver;
        EXPECT_EQ(handle, nullptr);
        // rfind with position 0 tests for a prefix; the rest of the driver message depends on the
        // machine.
        EXPECT_EQ(platform::MidiOutOpenError().rfind(c.reason, 0), 0u)
            << platform::MidiOutOpenError();
    }
}

TEST_F(MidiOutTest, BuiltInDevicesComeFirstWhateverTheMidiSubsystem) {
    bool haveSoundFont = fs::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2") ||
                         fs::exists("/usr/share/sounds/sf2/TimGM6mb.sf2");
    // The expected order: the synth first, if one of the SoundFonts is there, then the recorder,
    // which needs nothing installed.
    std::vector<std::string> builtIn;
    if (haveSoundFont) builtIn.push_back("Built-in Synth");
    builtIn.push_back("MIDI Recorder");
    struct Case {
        const char* api;
        bool onlyBuiltIn; // false: the machine may have ports of that API
    };
    // NONE shows that the case of the name does not matter, and bogus that an unknown name leaves
    // the built-in devices usable. For the others the port count is unknown, so only a lower bound
    // is checked.
    const Case cases[] = {{"none", true},  {"NONE", true}, {"bogus", true},
                          {"alsa", false}, {"", false},    {"jack", false}};
    for (const Case& c : cases) {
        platform::DeviceSettings settings;
        settings.midiApi = c.api;
        platform::ConfigureMidiDevices(settings);
        UINT count = midiOutGetNumDevs();
        if (c.onlyBuiltIn)
            EXPECT_EQ(count, builtIn.size()) << c.api;
        else
            EXPECT_GE(count, builtIn.size()) << c.api;
        // The bound on count avoids asking for a device that is not there when the check above has
        // already failed.
        for (std::size_t i = 0; i < builtIn.size() && i < count; ++i)
            EXPECT_EQ(deviceName(static_cast<UINT>(i)).rfind(builtIn[i], 0), 0u) << c.api;
    }
}

TEST_F(MidiOutTest, DeviceSettingsComeFromTheProfile) {
    testsupport::TempDir folder("quarn-midiout");
    fs::path profile = folder / "quarn.ini";
    // The key in lower case and the spaces around its equals sign are deliberate: the reader has
    // to accept both.
    testsupport::writeFile(profile, "[Devices]\nSoundFont=/fonts/a.sf2\naudiodriver = file\n"
                                    "AudioFile=/tmp/x.wav\nRecorderFile=/tmp/r.mid\nMidiApi=jack\n"
                                    "SynthGain=0.25\n");
    auto settings = platform::ReadDeviceSettings(profile.c_str());
    EXPECT_EQ(settings.soundFont, "/fonts/a.sf2");
    EXPECT_EQ(settings.audioDriver, "file");
    EXPECT_EQ(settings.audioFile, "/tmp/x.wav");
    EXPECT_EQ(settings.recorderFile, "/tmp/r.mid");
    EXPECT_EQ(settings.midiApi, "jack");
    EXPECT_DOUBLE_EQ(settings.synthGain, 0.25);

    // Not a number, below zero, too large, and a number with trailing text: each falls back to the
    // default gain instead of being clamped or read in part.
    for (const char* gain : {"loud", "-1", "99", "0.5x"}) {
        testsupport::writeFile(profile, std::string("[Devices]\nSynthGain=") + gain + "\n");
        EXPECT_DOUBLE_EQ(platform::ReadDeviceSettings(profile.c_str()).synthGain,
                         platform::DeviceSettings{}.synthGain)
            << gain;
    }
    // A profile that does not exist is no error; the settings checked here simply stay empty.
    auto missing = platform::ReadDeviceSettings((folder / "none.ini").c_str());
    EXPECT_TRUE(missing.soundFont.empty());
    EXPECT_TRUE(missing.midiApi.empty());
}

} // namespace
