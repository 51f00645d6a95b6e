// The lyric model: sources, breaks, times from the whole tempo map, and the
// text's encoding, over small songs built here.
#include "song/karaoke_fixture.h"
#include "song/lyric_text.h"
#include "song/lyrics.h"
#include "song/song_fixture.h"
#include "song/song_title.h"

#include <cstdlib>
#include <iconv.h>
#include <utility>

namespace {

using namespace songtest;
using namespace karaoke;
using lyrics::Break;
using lyrics::SourceKind;

// The shown lines of the loaded song, blanks-only lines left out, with "¶"
// before a line that starts a paragraph.
std::vector<std::string> shownLines() {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    std::vector<std::string> out;
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
        // Since blank lines are dropped here, the expectations below say nothing about how many of
        // them a song produces.
        if (m.lines[i].blank) continue;
        // The line is put together from raw bytes first and decoded as a whole, so a character
        // split between two syllables can still come out right.
        out.push_back((m.lines[i].paragraph ? "¶" : "") + lyrics::shownText(m.lineRaw(i)));
    }
    return out;
}

std::string inEncoding(const std::string& utf8, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    // Four output bytes for each input byte leave ample room for the encodings used here; the
    // surplus is cut off below.
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    iconv(cd, &in, &inLeft, &to, &toLeft);
    iconv_close(cd);
    // iconv counts toLeft down as it writes, so the difference is the number of bytes produced.
    out.resize(out.size() - toLeft);
    return out;
}

// Words split into syllables of one text event each, one per 48 ticks.
std::vector<Timed> syllablesOf(const std::string& text, std::size_t piece) {
    std::vector<Timed> out;
    // Pieces are counted in bytes, so they may cut a character in two. With 6, the sample with a
    // BOM breaks inside its "ü": three BOM bytes, "G", "r", then the first byte of "ü".
    for (std::size_t i = 0; i < text.size(); i += piece)
        out.push_back({static_cast<std::uint32_t>(48 * out.size()), text.substr(i, piece)});
    return out;
}

class LyricsTest : public SongTest {
  protected:
    void SetUp() override {
        SongTest::SetUp();
        // User choices are saved under the configuration folder. Pointing it at a temporary one
        // keeps the tests away from the real settings.
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        SongTest::TearDown();
    }
    // A member of the fixture, so it exists before SetUp asks for its path, and each test, having
    // its own fixture object, starts without choices saved by another.
    testsupport::TempDir config{"quarn-lyrics"};
};

// One song with the source that should be picked for it and the lines that should be shown.
struct SourceCase {
    const char* name;
    smf::Bytes song;
    SourceKind kind;
    std::vector<std::string> lines;
};

TEST_F(LyricsTest, ChoosesTheSourceAndKeepsBreaksApart) {
    // The third text holds only a blank and a CR; it makes a line that shownLines leaves out, so
    // three lines are expected from four texts.
    const smf::Track lyricTrack =
        textTrack(0x05, {{0, "One\r"}, {96, "Two\r"}, {192, " \r"}, {288, "Three"}}, true);
    // In the first song "\\Hel", "lo" and " world" join to one line, "/Se" starts a new line and
    // "\\Third" a paragraph; the very first line gets no paragraph mark. Marks may also stand at
    // the end of a text, as in "day/". A break inside an event splits it, and the following "c"
    // joins the "b" after the break.
    const std::vector<SourceCase> cases = {
        {"soft karaoke",
         karaokeSong(),
         SourceKind::softKaraoke,
         {"Hello world", "Second ", "¶Third"}},
        {"lyric events with CR",
         smf::file(1, 96, {conductor(), lyricTrack}),
         SourceKind::lyricEvents,
         {"One", "Two", "Three"}},
        {"lyric events with LF and marks at either end",
         smf::file(1, 96,
                   {conductor(), textTrack(0x05, {{0, "Hap"},
                                                  {48, "py\n"},
                                                  {96, "birth"},
                                                  {144, "day/"},
                                                  {192, "\\to "},
                                                  {240, "you"}})}),
         SourceKind::lyricEvents,
         {"Happy", "birthday", "¶to you"}},
        {"a CR inside a lyric event splits it",
         smf::file(1, 96, {conductor(), textTrack(0x05, {{0, "a\r\nb"}, {96, "c"}})}),
         SourceKind::lyricEvents,
         {"a", "bc"}},
        {"syllable-like text events",
         smf::file(1, 96,
                   {conductor(), textTrack(0x01, {{0, "Twin"},
                                                  {96, "kle "},
                                                  {192, "twin"},
                                                  {288, "kle/"},
                                                  {384, "lit"},
                                                  {480, "tle"}})}),
         SourceKind::textEvents,
         {"Twinkle twinkle", "little"}},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.song);
        const lyrics::Lyrics& m = lyrics::songLyrics();
        // Has to stop the test on failure, because the next line uses the index.
        ASSERT_LT(m.chosen, m.sources.size());
        EXPECT_EQ(m.sources[m.chosen].kind, c.kind);
        EXPECT_EQ(shownLines(), c.lines);
    }
}

TEST_F(LyricsTest, SoftKaraokeHeadersAndTitle) {
    // The song comes from memory, so the path need not exist.
    load(karaokeSong(), "/no/such/folder/song.kar");
    const lyrics::Lyrics& m = lyrics::songLyrics();
    ASSERT_TRUE(m.softKaraoke);
    std::string tags;
    // Joins the headers in the order found, tracks first and then texts, so that the comparison
    // checks order as well as content.
    for (const lyrics::Header& h : m.headers)
        tags += std::string(1, h.tag) + "=" + h.raw + ";";
    EXPECT_EQ(tags, "K=MIDI KARAOKE FILE;V=0100;I=Info;L=ENGL;T=My Song;T=The Singer;");
    // Counted from 0: track 1 has only @ headers and no words, so track 2 is the source.
    EXPECT_EQ(m.sources[m.chosen].track, 2);
    // Of the two @T headers the first gives the title; the second names the singer here.
    EXPECT_EQ(loadedSongTitle(), "My Song");
    // Without @T: the first track name, else the file's name.
    load(smf::file(1, 96, {conductor().text(0, 0x03, "Melody")}), "/x/a.mid");
    EXPECT_EQ(loadedSongTitle(), "Melody");
    load(smf::file(1, 96, {conductor()}), "/x/b.mid");
    EXPECT_EQ(loadedSongTitle(), "b.mid");
}

TEST_F(LyricsTest, BothKindsInOneFileSoftKaraokeWinsAndTheUserMayChoose) {
    smf::Bytes song =
        smf::file(1, 96,
                  {conductor(), textTrack(0x01, {{0, "@KMIDI KARAOKE FILE"}}),
                   textTrack(0x01, kKaraokeWords, true),
                   textTrack(0x05, {{96, "Hel"}, {192, "lo "}, {288, "world\r"}, {384, "Again"}})});
    load(song);
    const lyrics::Lyrics& m = lyrics::songLyrics();
    EXPECT_EQ(m.sources[m.chosen].kind, SourceKind::softKaraoke);
    // Starts as an index one past the end. If no lyric events are found, chooseSource refuses it
    // and the test stops there.
    std::size_t lyric = m.sources.size();
    for (std::size_t i = 0; i < m.sources.size(); ++i)
        if (m.sources[i].kind == SourceKind::lyricEvents) lyric = i;
    ASSERT_TRUE(lyrics::chooseSource(lyric));
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"Hello world", "Again"}));
    // The shown track number counts from 1, so index 3 reads as 4; the number in brackets is that
    // of the texts in the source.
    EXPECT_EQ(lyrics::sourceName(m.sources[lyric]), "Track 4: lyric events (4)");
    EXPECT_FALSE(lyrics::chooseSource(m.sources.size()));
}

TEST_F(LyricsTest, OtherTextsAreLeftOut) {
    smf::Track t = textTrack(0x05, {{0, "Sing"}, {96, "ing"}}, true);
    smf::Track extra;
    extra.text(0, 0x02, "(c) Someone").text(0, 0x06, "Verse").text(0, 0x01, "Sequenced by X").end();
    load(smf::file(1, 96, {conductor(), t, extra}));
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"Singing"}));
    // One text event is no song's words.
    load(smf::file(1, 96, {conductor(), extra}));
    // Nothing is chosen by itself, yet the one text event remains as a source the user could pick.
    EXPECT_TRUE(lyrics::songLyrics().empty());
    EXPECT_EQ(lyrics::songLyrics().sources.size(), 1u); // offered all the same
}

TEST_F(LyricsTest, ATextLongerThanItsChunkEndsWithTheChunk) {
    smf::Track cut;
    cut.raw({0x00, 0xFF, 0x05, 0x7F}).raw(smf::bytes("abc")); // claims 127 bytes
    // The text claims 127 bytes, but three are left in its chunk. Another track follows on
    // purpose: a reader that trusted the length would take that chunk's header into the words.
    load(smf::header(1, 3, 96) + smf::chunk("MTrk", conductor().data()) +
         smf::chunk("MTrk", cut.data()) + smf::chunk("MTrk", textTrack(0x05, {{0, "x"}}).data()));
    ASSERT_FALSE(lyrics::songLyrics().empty());
    EXPECT_EQ(lyrics::songLyrics().syllables[0].raw, "abc");
}

TEST_F(LyricsTest, TimesFollowEveryTempoEventExactly) {
    smf::Track second = textTrack(0x05, {{0, "a"}, {96, "b"}, {97, "c"}, {192, "d"}, {193, "e"}});
    smf::Track tempi;
    // Tempo changes in a track other than the first count for lyric times, although the event list
    // takes tempo events from the first track only.
    tempi.tempo(96, 333333).tempo(96, 500001).end();
    load(smf::file(1, 96, {conductor({{0, 500000}}), second, tempi}));
    std::vector<std::uint64_t> us;
    for (const lyrics::Syllable& s : lyrics::songLyrics().syllables)
        us.push_back(s.us);
    // 500000 per 96 ticks, then 333333 (3472.21875 per tick), then 500001.
    EXPECT_EQ(us, (std::vector<std::uint64_t>{0, 500000, 503472, 833333, 838541}));
}

TEST_F(LyricsTest, TheHighlightFollowsTheEventReachedAtARepeatedSyllable) {
    // The notes matter here: they put events into the list at the ticks of the words, and the
    // highlight follows the position in that list.
    load(smf::file(1, 96,
                   {conductor(), textTrack(0x05, {{0, "la "}, {96, "la "}, {192, "la"}}, true)}));
    const lyrics::Lyrics& m = lyrics::songLyrics();
    EXPECT_EQ(lyrics::sungNow(*songHeader), 0u);
    // The event at tick 96 (the second "la") has been played.
    const std::vector<SeqEvent> list = events();
    DWORD next = 0;
    // Stops at the first event after tick 96, which is the next one to be played. With two notes
    // at 0 and one at 96 that is index 3.
    while (next < list.size() && list[next].time <= 96)
        ++next;
    songHeader->eventIndex = next;
    // The result is a number of syllables, so 2 means that both "la" up to tick 96 are sung. Equal
    // texts must not be mistaken for each other.
    EXPECT_EQ(lyrics::sungNow(*songHeader), 2u);
    EXPECT_EQ(m.sungAt(95), 1u);
    // An index past the last event means that the song is over, and all three syllables count as
    // sung.
    songHeader->eventIndex = songHeader->lastEventIndex + 1; // the end
    EXPECT_EQ(lyrics::sungNow(*songHeader), 3u);
}

struct EncodingCase {
    const char* name;
    std::string bytes; // the words, in one encoding
    // Names the encoding that the model is expected to report.
    const char* encoding;
    lyrics::EncodingFrom from;
    std::string shown;
};

TEST_F(LyricsTest, TextIsDecodedAsDetectedOrChosen) {
    // The song does not say how its words are encoded, so detection has just the bytes to work on;
    // the samples are whole sentences for that reason.
    const std::string russian =
        "Ночь, улица, фонарь, аптека, бессмысленный и тусклый свет. Живи ещё хоть четверть века "
        "— всё будет так. Исхода нет.";
    const std::string japanese = "さくら さくら やよいの空は 見わたすかぎり かすみか雲か "
                                 "匂いぞ出ずる いざや いざや 見にゆかん ソフト";
    // The BOM of the second sample marks UTF-8 and must not appear in the shown text. The last two
    // are not valid UTF-8 and have to be recognized by detection.
    const std::vector<EncodingCase> cases = {
        {"UTF-8", "Grüße aus Köln", "UTF-8", lyrics::EncodingFrom::utf8, "Grüße aus Köln"},
        {"UTF-8 with a BOM", "\xEF\xBB\xBFGrüße", "UTF-8", lyrics::EncodingFrom::utf8, "Grüße"},
        {"Windows-1251", inEncoding(russian, "WINDOWS-1251"), "WINDOWS-1251",
         lyrics::EncodingFrom::detected, russian},
        {"Shift-JIS", inEncoding(japanese, "SHIFT_JIS"), "SHIFT_JIS",
         lyrics::EncodingFrom::detected, japanese},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(smf::file(1, 96, {conductor(), textTrack(0x05, syllablesOf(c.bytes, 6))}));
        loadSongFromFile(nullptr, file.path().c_str());
        EXPECT_EQ(lyrics::songEncoding().name, c.encoding);
        EXPECT_EQ(lyrics::songEncoding().from, c.from);
        // The syllables contain no break marks, so the whole text must come back as a single line.
        EXPECT_EQ(shownLines(), std::vector<std::string>{c.shown});
    }
}

TEST_F(LyricsTest, TheUsersChoiceIsKeptPerPathAndContent) {
    const std::string words = inEncoding("Съешь же ещё этих мягких французских булок", "KOI8-R");
    const smf::Bytes song = smf::file(1, 96, {conductor(), textTrack(0x05, syllablesOf(words, 5))});
    TempFile first(song, "same.kar");
    TempFile second(song, "same.kar"); // same name and bytes, another folder
    loadSongFromFile(nullptr, first.path().c_str());
    ASSERT_TRUE(lyrics::chooseEncoding("KOI8-R"));
    EXPECT_EQ(lyrics::songEncoding().from, lyrics::EncodingFrom::user);
    EXPECT_EQ(shownLines(), std::vector<std::string>{"Съешь же ещё этих мягких французских булок"});
    // Name and bytes match the first file and only the folder differs, so the choice must not
    // carry over.
    loadSongFromFile(nullptr, second.path().c_str());
    EXPECT_NE(lyrics::songEncoding().from, lyrics::EncodingFrom::user);
    loadSongFromFile(nullptr, first.path().c_str());
    EXPECT_EQ(lyrics::songEncoding().name, "KOI8-R");
    // Changed bytes under the same path are another song.
    testsupport::writeFile(first.path(),
                           smf::file(1, 96, {conductor(), textTrack(0x05, syllablesOf(words, 4))}));
    // The words are the same, but cut into pieces of 4 bytes instead of 5, which is enough to make
    // the file's content differ and the saved choice no longer apply.
    loadSongFromFile(nullptr, first.path().c_str());
    EXPECT_NE(lyrics::songEncoding().from, lyrics::EncodingFrom::user);
}

TEST_F(LyricsTest, TheUsersSourceIsKeptForTheSong) {
    TempFile file(smf::file(1, 96,
                            {conductor(), textTrack(0x05, {{0, "Lyric "}, {96, "words"}}),
                             textTrack(0x01, {{0, "Text "}, {96, "words"}})}));
    loadSongFromFile(nullptr, file.path().c_str());
    // Without a choice, lyric events are preferred to text events.
    EXPECT_EQ(shownLines(), std::vector<std::string>{"Lyric words"});
    const lyrics::Lyrics& m = lyrics::songLyrics();
    ASSERT_EQ(m.sources.size(), 2u);
    // With exactly two sources, 1 - chosen is the other one; the assertion above guards this.
    ASSERT_TRUE(lyrics::chooseSongSource(1 - m.chosen));
    // Loading again rebuilds the lyrics, so the result can only come from the saved choice.
    loadSongFromFile(nullptr, file.path().c_str());
    EXPECT_EQ(shownLines(), std::vector<std::string>{"Text words"});
}

TEST_F(LyricsTest, UndecodableTextFallsBackToWindows1252) {
    // 0x81 and 0x8D have no character in Windows-1252, so even the fallback cannot map them; the
    // load has to get through such words.
    load(smf::file(1, 96, {conductor(), textTrack(0x05, {{0, "\x81\x8D"}, {96, "caf\xE9"}})}));
    EXPECT_EQ(lyrics::toUtf8("caf\xE9", "WINDOWS-1252"), "café");
    // A byte without a character becomes U+FFFD, the replacement character, rather than being
    // dropped.
    EXPECT_EQ(lyrics::toUtf8("\x81", "WINDOWS-1252"), "\xEF\xBF\xBD");
    // An unknown encoding name leads to Windows-1252 as well, where 0xE9 is "é".
    EXPECT_EQ(lyrics::toUtf8("caf\xE9", "NO-SUCH-ENCODING"), "café");
    // An overlong form of NUL and, below, the surrogate U+D800 are both forbidden in UTF-8,
    // although their lead and continuation bytes look well formed. The last sample is a proper
    // four-byte character.
    EXPECT_FALSE(lyrics::validUtf8("\xC0\x80"));
    EXPECT_FALSE(lyrics::validUtf8("\xED\xA0\x80"));
    EXPECT_TRUE(lyrics::validUtf8("\xF0\x9F\x8E\xA4"));
}

} // namespace
