// The lyrics window on the window model: opened and closed by its menu
// command, lit syllable by syllable from the position the engine has
// reached (playing on the virtual clock), right again after a seek back,
// and its state kept in the profile.
#include "app/lyrics_window.h"
#include "app/main_window_fixture.h"
#include "song/karaoke_fixture.h"
#include "transport/tempo_position.h"
#include "window_state/command_ids.h"

#include <QImage>

namespace {

using apptest::MainWindowTest;

class LyricsWindow : public MainWindowTest {
  protected:
    // Pixels of the sung colour in the rows of the large lines.
    int sungPixels() {
        const QImage* image = platform::gdi::WindowImage(lyricsWindowHandle());
        if (!image) return -1;
        const QRgb sung = qRgb(GetRValue(kLyricsSungColour), GetGValue(kLyricsSungColour),
                               GetBValue(kLyricsSungColour));
        int count = 0;
        for (int y = 80; y < std::min(image->height(), 200); ++y)
            for (int x = 0; x < image->width(); ++x)
                count += (image->pixel(x, y) & 0xFFFFFF) == (sung & 0xFFFFFF);
        return count;
    }
    void toggle() {
        SendMessage(mainWindow, WM_COMMAND, CMD_LYRICS, 0);
        pump();
    }
    bool menuChecked() {
        return GetMenuState(GetMenu(mainWindow), CMD_LYRICS, MF_BYCOMMAND) & MF_CHECKED;
    }
};

TEST_F(LyricsWindow, FollowsThePlayedPositionThroughASeekBack) {
    const std::string song = writeSong("song.kar", karaoke::karaokeSong());
    ASSERT_NE(open({song}), nullptr);
    char text[64] = {};
    GetMenuString(GetMenu(mainWindow), CMD_LYRICS, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Lyr&ics\tCtrl+L");

    toggle();
    ASSERT_NE(lyricsWindowHandle(), nullptr);
    EXPECT_TRUE(menuChecked());
    EXPECT_EQ(textOf(lyricsWindowHandle()), "Lyrics: My Song");
    EXPECT_EQ(listTexts(GetDlgItem(lyricsWindowHandle(), 5)),
              (std::vector<std::string>{"Hello world", "Second ", "", "Third"}));
    EXPECT_EQ(lyricsShown().sung, 0u);
    run(30);
    EXPECT_EQ(sungPixels(), 0);

    // "Hel" at 0.5 s and "lo" at 1 s are sung at 1.1 s, " world" is not.
    platform::user::UserClickButton(startButton);
    run(1100);
    EXPECT_EQ(lyricsShown().sung, 2u);
    EXPECT_EQ(lyricsShown().current, 0u);
    EXPECT_EQ(lyricsShown().next, 1u);
    EXPECT_GT(sungPixels(), 0);

    run(1200); // "Se" at 2 s: the second line
    EXPECT_EQ(lyricsShown().sung, 4u);
    EXPECT_EQ(lyricsShown().current, 1u);
    EXPECT_EQ(lyricsShown().next, 3u) << "the next paragraph waits for the line's end";
    run(500); // "cond " at 2.5 s ends the line: the next page shows below
    EXPECT_EQ(lyricsShown().current, 1u);
    EXPECT_EQ(lyricsShown().next, 2u);

    // Back to beat 2 (tick 96): "Hel" sounds again at once, the rest not.
    SeekToBeat(2);
    run(30);
    EXPECT_EQ(lyricsShown().sung, 1u);
    EXPECT_EQ(lyricsShown().current, 0u);
    EXPECT_GT(sungPixels(), 0);

    toggle();
    EXPECT_EQ(lyricsWindowHandle(), nullptr);
    EXPECT_FALSE(menuChecked());
    EXPECT_EQ(readProfile("Lyrics", "Shown"), "0");
    EXPECT_FALSE(readProfile("Lyrics", "w").empty());
}

TEST_F(LyricsWindow, FollowsTheUsersTempoAndTheNextSong) {
    const std::string first = writeSong("first.kar", karaoke::karaokeSong());
    const std::string second = writeSong(
        "second.mid", smf::file(1, 96,
                                {karaoke::conductor(),
                                 karaoke::textTrack(0x05, {{0, "Next "}, {96, "song"}}, true)}));
    ASSERT_NE(open({first, second}), nullptr);
    toggle();
    platform::user::UserClickButton(startButton);
    SetTempoFromUser(60); // half as fast: "Hel" at 1 s, "lo" at 2 s
    run(1500);
    EXPECT_EQ(lyricsShown().sung, 1u);
    run(1000);
    EXPECT_EQ(lyricsShown().sung, 2u);
    SendMessage(mainWindow, WM_COMMAND, CMD_NEXT, 1); // the Next button
    run(30);
    EXPECT_EQ(listTexts(GetDlgItem(lyricsWindowHandle(), 5)),
              std::vector<std::string>{"Next song"});
    EXPECT_EQ(textOf(lyricsWindowHandle()), "Lyrics: second.mid");
}

TEST_F(LyricsWindow, TheUserChoosesTheSourceAndTheEncoding) {
    testsupport::TempDir config("quarn-lyrics-config");
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // "Мир" in Windows-1251 in lyric events, and plain text events beside them.
    const std::string song = writeSong(
        "two.mid", smf::file(1, 96,
                             {karaoke::conductor(),
                              karaoke::textTrack(
                                  0x01, {{0, "Twin"}, {96, "kle "}, {192, "twin"}, {288, "kle"}}),
                              karaoke::textTrack(0x05, {{0, "\xCC\xE8\xF0"}})}));
    ASSERT_NE(open({song}), nullptr);
    platform::user::UserMenuCommand(mainWindow, CMD_LYRICS);
    pump();
    HWND source = GetDlgItem(lyricsWindowHandle(), 1);
    HWND encoding = GetDlgItem(lyricsWindowHandle(), 2);
    HWND text = GetDlgItem(lyricsWindowHandle(), 5);
    ASSERT_EQ(listTexts(source),
              (std::vector<std::string>{"Track 2: text events (4)", "Track 3: lyric events (1)"}));
    platform::user::UserSelectComboItem(encoding, 8); // KOI8-R
    pump();
    EXPECT_EQ(listTexts(text), std::vector<std::string>{"лХП"});
    platform::user::UserSelectComboItem(encoding, 7); // WINDOWS-1251
    pump();
    EXPECT_EQ(listTexts(text), std::vector<std::string>{"Мир"});
    platform::user::UserSelectComboItem(source, 0);
    pump();
    EXPECT_EQ(listTexts(text), std::vector<std::string>{"Twinkle twinkle"});
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_NE(testsupport::readFile(config.path() / "quarn" / "lyrics.ini").find("WINDOWS-1251"),
              std::string::npos);
}

TEST_F(LyricsWindow, ReopensAsItWasAndSaysWhenASongHasNoWords) {
    writeProfile("Lyrics", "Shown", "1");
    writeProfile("Lyrics", "FontSize", "20");
    writeProfile("Lyrics", "w", "500");
    const std::string song = writeSong("plain.mid", apptest::songOfNotes(2));
    ASSERT_NE(open({song}), nullptr);
    ASSERT_NE(lyricsWindowHandle(), nullptr) << "shown at the last run";
    EXPECT_TRUE(menuChecked());
    EXPECT_EQ(rectOf(lyricsWindowHandle()).right - rectOf(lyricsWindowHandle()).left, 500);
    EXPECT_EQ(listTexts(GetDlgItem(lyricsWindowHandle(), 5)), std::vector<std::string>{});
    // The larger-font button: 20 + 4.
    SendMessage(lyricsWindowHandle(), WM_COMMAND, 4, 0);
    EXPECT_EQ(readProfile("Lyrics", "FontSize"), "24");
    closeWindow();
    EXPECT_EQ(readProfile("Lyrics", "Shown"), "1") << "closed with the program, shown next time";
}

} // namespace
