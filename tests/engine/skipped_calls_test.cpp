// The timer calls the engine lets the service leave out: every song of the
// shared collection played through the program's own load and transport on
// the virtual clock, once with every call made and once with the calls that
// have nothing to do left out, gives the same messages to the same devices
// and the same notifications, each in the same millisecond; a seek and a
// tempo change of the user on the way included.
#include "platform/user/message_box.h"
#include "shared/tick_time.h"
#include "song/song_blocks.h"
#include "song/song_file.h"
#include "support/playback.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

using testrig::Posted;
using testrig::Rig;
using testrig::Sent;
using testsupport::note;

namespace {

class AnswerEveryBox : public MessageBoxPresenter {
  public:
    int show(const MessageBoxRecord& box) override { return DefaultAnswer(box.flags); }
};

struct Played {
    std::vector<Sent> sent;
    std::vector<Posted> posted;
    std::uint64_t calls = 0;
    DWORD startMs = 0; // the time of the Start
};

// (ms, device or id, message or value) of each, to compare and print.
using Line = std::tuple<DWORD, unsigned, std::int64_t>;

// Times from the Start.
std::vector<Line> sentLines(const Played& played) {
    std::vector<Line> out;
    for (const Sent& s : played.sent)
        out.emplace_back(s.ms - played.startMs, s.device, s.message);
    return out;
}

std::vector<Line> postedLines(const Played& played) {
    std::vector<Line> out;
    for (const Posted& p : played.posted)
        out.emplace_back(p.ms - played.startMs, p.id, p.value);
    return out;
}

class SkippedCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageBoxPresenter(&answers_);
        profilePath.clear();
        timerPeriodSetting = 0;
        timerResolutionSetting = 0;
        loopSongOption = 0;
        loopListOption = 0;
    }
    void TearDown() override {
        platform::AllowTimerCallSkips(true);
        StopPlayback();
        ClosePorts();
        midiPorts = PortTable{};
        portSelection = 0;
        mainWindow = nullptr;
        timerPeriodSetting = 0;
        loopSongOption = 0;
        SetMessageBoxPresenter(nullptr);
    }

    // Plays `path` from its start with the clock on; a third of the way
    // through the user seeks to the song's middle beat, and later sets
    // 97 BPM. Ends at the song's end (the engine's CMD_STOP), or with Loop
    // Song after it has played about three times.
    static Played play(const std::string& path, bool skips, WORD period, bool loop = false) {
        platform::AllowTimerCallSkips(skips);
        loopSongOption = loop ? 1 : 0;
        // The loaded song's blocks go once the rig has let go of the song.
        struct ReleaseSong {
            ~ReleaseSong() {
                releaseBlock(fileBufferBlock);
                releaseBlock(trackTableBlock);
                releaseBlock(eventListBlock);
            }
        } releaseSong;
        Rig rig(2, {}, false);
        // Room for the longest song's messages and clock bytes.
        testsupport::SendLog log(std::size_t{1} << 21);
        log.observeSends();
        portSelection = 3;
        EXPECT_EQ(OpenPorts(), 1);
        mainWindow = rig.window();
        timerPeriodSetting = period;
        timerResolutionSetting = 1;
        Played out;
        if (loadSongFile(rig.window(), path.c_str()) == -1 || !songHeader->eventList) return out;
        storeShared(songHeader->sendClock, WORD{1});
        // The engine's count of clock instants runs on across songs: both
        // runs start just after a position report, where it is 0.
        StartPlayback();
        for (int ms = 0; ms < 5000 && rig.postedWithId(NOTIFY_POSITION).empty(); ++ms)
            rig.run(1);
        StopPlayback();
        rig.run(10);
        log.clear();
        rig.posted.clear();
        const std::uint64_t callsBefore = platform::TimerCallsMade();
        out.startMs = timeGetTime();
        StartPlayback();
        const DWORD lengthMs = msAtTick(songHeader->songLength, songHeader->usPerTick);
        const DWORD endMs = loop ? 3 * lengthMs : 4 * lengthMs + 60000;
        for (DWORD t = 0; t < endMs; t += 37) {
            if (t == 37 * (lengthMs / 3 / 37)) SeekToBeat(songHeader->songBeats / 2 + 1);
            if (t == 37 * (lengthMs / 2 / 37)) SetTempoFromUser(97);
            rig.run(37);
            if (!rig.postedWithId(CMD_STOP).empty()) break;
        }
        StopPlayback();
        EXPECT_EQ(log.dropped(), 0u);
        out.sent = log.messages();
        out.calls = platform::TimerCallsMade() - callsBefore;
        out.posted = rig.posted;
        return out;
    }

    AnswerEveryBox answers_;
};

std::vector<std::string> sharedSongs() {
    std::vector<std::string> songs;
    if (!std::filesystem::is_directory(QUARN_SHARED_MIDI)) return songs;
    for (const auto& entry : std::filesystem::directory_iterator(QUARN_SHARED_MIDI))
        if (entry.path().extension() == ".mid") songs.push_back(entry.path().string());
    std::sort(songs.begin(), songs.end());
    return songs;
}

// Empty when both are the same, else the first entry that differs.
std::string firstDifference(const std::vector<Line>& a, const std::vector<Line>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size()) return {};
    auto show = [](const std::vector<Line>& v, std::size_t j) {
        if (j >= v.size()) return std::string("nothing");
        return std::to_string(std::get<0>(v[j])) + " ms: " + std::to_string(std::get<1>(v[j])) +
               " " + std::to_string(std::get<2>(v[j]));
    };
    return "entry " + std::to_string(i) + ": " + show(a, i) + " / " + show(b, i);
}

} // namespace

// Under ThreadSanitizer, which makes this ten times slower and checks the
// threads rather than the bytes, every eighth song; the other builds play
// them all.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kSongStride = 8;
#else
constexpr std::size_t kSongStride = 1;
#endif

TEST_F(SkippedCalls, TheSharedSongsPlayTheSameWithAndWithoutThem) {
    const std::vector<std::string> songs = sharedSongs();
    if (songs.empty()) GTEST_SKIP() << QUARN_SHARED_MIDI << " is not there";
    std::uint64_t allCalls = 0, madeCalls = 0;
    for (std::size_t i = 0; i < songs.size(); i += kSongStride) {
        const std::string& song = songs[i];
        SCOPED_TRACE(song);
        const Played every = play(song, false, 1);
        const Played skipping = play(song, true, 1);
        ASSERT_FALSE(every.sent.empty());
        EXPECT_EQ(firstDifference(sentLines(every), sentLines(skipping)), "");
        EXPECT_EQ(firstDifference(postedLines(every), postedLines(skipping)), "");
        allCalls += every.calls;
        madeCalls += skipping.calls;
    }
    // At 120 BPM a clock instant falls every 20 or 21 ms.
    EXPECT_LT(madeCalls * 5, allCalls) << madeCalls << " of " << allCalls << " calls made";
}

TEST_F(SkippedCalls, ALongerPeriodKeepsItsCallsOnItsOwnMilliseconds) {
    // Calls every 3 ms from the timer's creation: an event due between two
    // calls goes out in the call after it, and clock instants are taken only
    // where a call falls, with and without skipping.
    const std::vector<std::string> songs = sharedSongs();
    if (songs.empty()) GTEST_SKIP() << QUARN_SHARED_MIDI << " is not there";
    for (const std::string& song : {songs.front(), songs.back()}) {
        SCOPED_TRACE(song);
        const Played every = play(song, false, 3);
        const Played skipping = play(song, true, 3);
        ASSERT_FALSE(every.sent.empty());
        EXPECT_EQ(firstDifference(sentLines(every), sentLines(skipping)), "");
        EXPECT_EQ(firstDifference(postedLines(every), postedLines(skipping)), "");
        EXPECT_LT(skipping.calls, every.calls);
    }
}

TEST_F(SkippedCalls, LoopSongStartsAgainInTheSameMillisecond) {
    // At the end the engine re-latches tick 0 in the next call: no call is
    // left out there.
    std::vector<std::string> songs = sharedSongs();
    if (songs.empty()) GTEST_SKIP() << QUARN_SHARED_MIDI << " is not there";
    const std::string song = *std::min_element(
        songs.begin(), songs.end(), [](const std::string& a, const std::string& b) {
            return std::filesystem::file_size(a) < std::filesystem::file_size(b);
        });
    SCOPED_TRACE(song);
    const Played every = play(song, false, 1, true);
    const Played skipping = play(song, true, 1, true);
    ASSERT_FALSE(every.sent.empty());
    for (const Posted& p : every.posted)
        ASSERT_NE(p.id, CMD_STOP) << "the song loops, it never ends";
    EXPECT_EQ(firstDifference(sentLines(every), sentLines(skipping)), "");
    EXPECT_EQ(firstDifference(postedLines(every), postedLines(skipping)), "");
    EXPECT_LT(skipping.calls, every.calls);
}

TEST(SkippedCallsRig, TheServiceSleepsUntilTheNextClockInstantOrEntry) {
    // division 96 at 120 BPM: a clock instant every 20.83 ms, a note at
    // 999 ms. Between them the timer is not called at all.
    Rig rig(1);
    rig.load({note(0, 0x90, 60, 100), note(192, 0x80, 60, 0)}, {{}});
    const std::uint64_t before = platform::TimerCallsMade();
    rig.startTimer();
    rig.run(1100);
    const std::uint64_t calls = platform::TimerCallsMade() - before;
    // The clock instants up to 999 ms (48), the note, the end of the list
    // and every call after it (it posts CMD_STOP each time).
    EXPECT_LT(calls, 48u + 2u + 101u + 5u);
    ASSERT_EQ(rig.sentChannelMessages().size(), 2u);
    EXPECT_EQ(rig.sentChannelMessages()[1].ms - rig.song().startTime, 999u);
    // Every 7th instant reports the position: 145.8 ms apart.
    const std::vector<Posted> reports = rig.postedWithId(NOTIFY_POSITION);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_NEAR(double(reports[1].ms - reports[0].ms), 145.8, 0.9);
}
