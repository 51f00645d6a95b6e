// What the recorder device writes reads back through our own loader as the
// very messages that were sent, at the times they were sent.
#include "platform/user/message_box.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "support/files.h"
#include "support/presenters.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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
