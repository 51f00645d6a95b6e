// What the desktop's player controls see of the window and do with it, on
// the virtual clock: the state, times from the song's own tempo map, the
// track ids, and each request as the button it stands for.
#include "app/desktop_player.h"
#include "app/main_window_fixture.h"
#include "song/karaoke_fixture.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"

namespace {

using apptest::MainWindowTest;

// 8 quarter notes, 96 ticks each: 120 BPM for the first four, 240 after.
smf::Bytes twoTempoSong() {
    smf::Track conductor;
    conductor.tempo(0, 500000).tempo(384, 250000).end();
    smf::Track melody;
    melody.event(0, {0xC0, 5});
    for (int i = 0; i < 8; ++i)
        melody.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0});
    melody.end();
    return smf::file(1, 96, {conductor, melody});
}

constexpr std::int64_t kSlowTickUs = 500000 / 96, kFastTickUs = 250000 / 96;

class DesktopPlayer : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        first = writeSong("two tempos.mid", twoTempoSong());
        second = writeSong("notes.mid", apptest::songOfNotes(4));
        ASSERT_NE(open({first, second}), nullptr);
    }
    std::string first, second;
};

TEST_F(DesktopPlayer, TimesComeFromTheSongsTempoMap) {
    EXPECT_EQ(desktop::songTitle(), "two tempos.mid") << "no track name: the file's";
    EXPECT_EQ(desktop::lengthMicroseconds(), 384 * kSlowTickUs + 384 * kFastTickUs);
    EXPECT_EQ(desktop::trackId(), "/org/quarn/Quarn/entry0");
    EXPECT_TRUE(desktop::canGoNext());

    // 2.5 s is 96 ticks after the tempo change: the start of beat 7.
    EXPECT_FALSE(desktop::setPosition("/org/quarn/Quarn/entry1", 2500000)) << "not this song";
    EXPECT_FALSE(desktop::setPosition(desktop::trackId(), desktop::lengthMicroseconds() + 1));
    const std::uint32_t seeks = desktop::seekCount();
    EXPECT_TRUE(desktop::setPosition(desktop::trackId(), 2500000));
    pump();
    EXPECT_EQ(desktop::seekCount(), seeks + 1);
    EXPECT_EQ(textOf(positionText), "Bar: 2:3 Beat: 7");
    EXPECT_EQ(desktop::positionMicroseconds(), 384 * kSlowTickUs + 192 * kFastTickUs);
    EXPECT_EQ(desktop::playbackStatus(), desktop::PlaybackStatus::Paused);

    // The scrollbar's seek is counted too, so the controls hear of it.
    SeekToBeat(3);
    EXPECT_EQ(desktop::seekCount(), seeks + 2);

    // Beyond the end a seek is Next.
    desktop::seekBy(10 * 1000000);
    pump();
    EXPECT_EQ(currentSongPath, second);
    EXPECT_EQ(desktop::songTitle(), "Conductor") << "the first track's name";
    EXPECT_EQ(desktop::trackId(), "/org/quarn/Quarn/entry1");
}

TEST_F(MainWindowTest, ADesktopTitleIsTheKaraokeTitleLine) {
    ASSERT_NE(open({writeSong("song.kar", karaoke::karaokeSong())}), nullptr);
    EXPECT_EQ(desktop::songTitle(), "My Song");
}

TEST_F(DesktopPlayer, RequestsPressTheButtonsTheyStandFor) {
    EXPECT_EQ(desktop::playbackStatus(), desktop::PlaybackStatus::Stopped);
    desktop::playPause();
    pump();
    EXPECT_EQ(textOf(startButton), "Stop");
    EXPECT_EQ(desktop::playbackStatus(), desktop::PlaybackStatus::Playing);
    run(1100);
    const std::int64_t played = desktop::positionMicroseconds();
    EXPECT_GT(played, 900000);
    EXPECT_LT(played, 1300000);

    desktop::pause();
    pump();
    EXPECT_EQ(desktop::playbackStatus(), desktop::PlaybackStatus::Paused);
    const std::size_t notes = log_.withStatus(0x90).size();
    desktop::play(); // Resume: on from where it stopped
    run(4000);
    EXPECT_EQ(log_.withStatus(0x90).size(), 8u) << "each note once, " << notes << " before";

    desktop::play();
    pump();
    desktop::stop();
    pump();
    EXPECT_EQ(desktop::playbackStatus(), desktop::PlaybackStatus::Stopped);
    EXPECT_EQ(desktop::positionMicroseconds(), 0);
    EXPECT_EQ(textOf(positionText), "Bar: 1:1 Beat: 1");

    desktop::setLoopStatus(desktop::LoopStatus::Playlist);
    EXPECT_EQ(desktop::loopStatus(), desktop::LoopStatus::Playlist);
    desktop::setLoopStatus(desktop::LoopStatus::Track);
    EXPECT_TRUE(loopSongOption && !loopListOption);
    EXPECT_EQ(GetMenuState(GetMenu(mainWindow), CMD_LOOP_SONG, MF_BYCOMMAND) & MF_CHECKED,
              UINT{MF_CHECKED});
    desktop::setLoopStatus(desktop::LoopStatus::None);
    EXPECT_EQ(desktop::loopStatus(), desktop::LoopStatus::None);

    // While a dialog of the window is open nothing is taken.
    EnableWindow(mainWindow, FALSE);
    desktop::play();
    desktop::next();
    pump();
    EXPECT_EQ(desktop::playbackStatus(), desktop::PlaybackStatus::Stopped);
    EXPECT_EQ(currentSongPath, first);
    EnableWindow(mainWindow, TRUE);
    desktop::next();
    pump();
    EXPECT_EQ(currentSongPath, second);
    desktop::previous();
    pump();
    EXPECT_EQ(currentSongPath, first);
}

} // namespace
