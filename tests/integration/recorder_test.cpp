// What the recorder device writes reads back through our own loader as the
// very messages that were sent, at the times they were sent.
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "song/smf_builder.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "support/files.h"
#include "support/presenters.h"
#include "support/small_disk.h"
#include "support/tool.h"
#include "tools/recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Sent {
    DWORD ms;
    DWORD status, data1, data2;
};

std::vector<Sent> playThroughRecorder(const std::string& song, const std::string& recording,
                                      const std::string& options) {
    std::string command = std::string(QUARN_BIN_DIR) +
                          "/quarn-play --virtual --midi-api none --device 1 --dump-sent " +
                          options + " --record " + recording + " " + song;
    std::vector<Sent> sent;
    for (const std::string& line : testsupport::splitLines(testsupport::runTool(command).out)) {
        Sent s{};
        unsigned device = 0;
        int n = std::sscanf(line.c_str(), "%u %u %x %x %x", &s.ms, &device, &s.status, &s.data1,
                            &s.data2);
        if (n >= 3) sent.push_back(s);
    }
    return sent;
}

} // namespace

// Also with MIDI clock and transport sent: those bytes are the player's, and
// the recording, which leaves them out, plays at the song's own speed.
class Recorder : public ::testing::TestWithParam<const char*> {};

TEST_P(Recorder, RecordingOfTheDemoSongLoadsBackAsWhatWasSent) {
    testsupport::TempDir folder("quarn-recorder");
    const std::string recording = (folder / "rec.mid").string();
    std::vector<Sent> sent = playThroughRecorder(QUARN_BIN_DIR "/demo.mid", recording, GetParam());
    std::erase_if(sent, [](const Sent& s) { return s.status >= 0xF0; });
    ASSERT_GT(sent.size(), 500u);

    RecordingPresenter boxes;
    SongFileLoad load = loadSongFromFile(nullptr, recording.c_str());
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(load.headerResult, 0);
    ASSERT_NE(songHeader->eventList, nullptr);
    // The recording's own tempo event (one tick per millisecond) aside, the
    // list holds exactly the messages sent.
    std::vector<SeqEvent> recorded;
    for (std::uint32_t i = 0; i <= songHeader->lastEventIndex; ++i)
        if (songHeader->eventList[i].status != 0xFF) recorded.push_back(songHeader->eventList[i]);
    ASSERT_EQ(recorded.size(), sent.size());
    // One tick of the recording is one millisecond since the device opened,
    // which was a fixed time before playback started.
    const std::int64_t offset = std::int64_t{recorded[0].time} - sent[0].ms;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const SeqEvent& e = recorded[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(std::int64_t{e.time} - sent[i].ms, offset);
        EXPECT_EQ(e.status, sent[i].status);
        EXPECT_EQ(e.data1, sent[i].data1);
        if ((sent[i].status & 0xE0) != 0xC0) {
            EXPECT_EQ(e.data2, sent[i].data2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sends, Recorder, ::testing::Values("", "--clock --transport"));

namespace {

namespace fs = std::filesystem;

// Opens the recorder writing to `file` (the device list made anew without
// system ports); null when it did not open.
HMIDIOUT openRecorder(const fs::path& file) {
    platform::DeviceSettings settings;
    settings.midiApi = "none";
    settings.recorderFile = file.string();
    platform::ConfigureMidiDevices(settings);
    for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
        MIDIOUTCAPS caps{};
        midiOutGetDevCaps(i, &caps, sizeof caps);
        HMIDIOUT handle = nullptr;
        if (std::string(caps.szPname) == "MIDI Recorder" &&
            midiOutOpen(&handle, i, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
            return handle;
    }
    return nullptr;
}

// The context switches of this process's thread named `name`; -1 without one.
long threadSwitches(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (testsupport::readFile(task.path() / "comm") != name + "\n") continue;
        long total = 0;
        for (const std::string& line :
             testsupport::splitLines(testsupport::readFile(task.path() / "status"))) {
            long n = 0;
            if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &n) == 1 ||
                std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &n) == 1)
                total += n;
        }
        return total;
    }
    return -1;
}

} // namespace

// Whatever ends a recording, each note still held gets its own Note Off:
// All Notes Off (and All Sound Off) ends its channel's notes at its time,
// the close ends the rest, then End of Track. A note struck twice is ended
// twice.
TEST(RecorderDevice, EveryHeldNoteEndsWithItsOwnNoteOff) {
    testsupport::TempDir folder("quarn-recorder");
    HMIDIOUT handle = openRecorder(folder / "rec.mid");
    ASSERT_NE(handle, nullptr);
    for (DWORD m : {0x643C90u, 0x643C90u, 0x644090u, 0x003C80u, // 60 twice, 64; one 60 ends
                    0x644391u, 0x007BB1u,                       // 67, then All Notes Off
                    0x644692u, 0x004692u,                       // 70 on and off (velocity 0)
                    0x644893u, 0x6448A3u})                      // 72, and key pressure on it
        midiOutShortMsg(handle, m);
    midiOutClose(handle);

    const playtest::Recording r =
        playtest::readRecording(testsupport::readBytes(folder / "rec.mid"));
    ASSERT_TRUE(r.valid) << r.problem;
    EXPECT_TRUE(playtest::notesLeftOn(r).empty()) << playtest::notesLeftOn(r).size() << " left";
    std::vector<std::vector<std::uint8_t>> messages;
    for (const playtest::Recorded& m : r.messages)
        messages.push_back(m.bytes);
    using B = std::vector<std::uint8_t>;
    const std::vector<B> expected = {
        {0x90, 60, 100}, {0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}, {0x91, 67, 100},
        {0x81, 67, 64},  {0xB1, 123, 0},  {0x92, 70, 100}, {0x92, 70, 0}, {0x93, 72, 100},
        {0xA3, 72, 100}, {0x80, 60, 64},  {0x80, 64, 64},  {0x83, 72, 64}};
    EXPECT_EQ(messages, expected);
}

// While nothing is sent the writer sleeps: no wake-up in a second.
TEST(RecorderDevice, TheWriterDoesNotWakeWhileNothingIsSent) {
    testsupport::TempDir folder("quarn-recorder");
    HMIDIOUT handle = openRecorder(folder / "rec.mid");
    ASSERT_NE(handle, nullptr);
    midiOutShortMsg(handle, 0x643C90u);
    // The first message is written; after that the writer waits for work.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = threadSwitches("recorder");
    ASSERT_GE(before, 0) << "no thread named recorder";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(threadSwitches("recorder"), before);
    midiOutShortMsg(handle, 0x003C80u);
    midiOutClose(handle);
    const playtest::Recording r =
        playtest::readRecording(testsupport::readBytes(folder / "rec.mid"));
    ASSERT_TRUE(r.valid) << r.problem;
    EXPECT_EQ(r.messages.size(), 2u);
}

// The disk fills while quarn-play records: it says so at once, naming the
// file and the reason, once; ends with a status that is not 0; and what was
// written before is a whole song in which every note ends.
TEST(RecorderDevice, AFullDiskIsToldOnceAndLeavesAWholeSong) {
    testsupport::TempDir folder("quarn-recorder");
    testsupport::SmallDisk disk(folder / "disk", 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    const fs::path song = folder / "dense.mid", recording = disk / "rec.mid";
    ASSERT_TRUE(testsupport::writeFile(song, smf::denseNotes(30000)));
    const testsupport::ToolRun run = testsupport::runTool(
        std::string(QUARN_BIN_DIR) + "/quarn-play --virtual --quiet --midi-api none --record " +
        recording.string() + " " + song.string());
    EXPECT_NE(run.status, 0);
    const std::string told =
        "recorder: writing " + recording.string() + " failed: No space left on device\n";
    EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(told), run.err.rfind(told)) << "told once: " << run.err;
    const playtest::Recording r = playtest::readRecording(testsupport::readBytes(recording));
    ASSERT_TRUE(r.valid) << r.problem;
    EXPECT_GT(r.messages.size(), 1000u);
    EXPECT_TRUE(playtest::notesLeftOn(r).empty()) << playtest::notesLeftOn(r).size() << " left";
}
