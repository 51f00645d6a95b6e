// The output of quarn-info: its exact format on a small song, the answer to
// the damaged-track question, --summary, and the exit status.
#include "song/song_fixture.h"
#include "support/tool.h"

using namespace songtest;
using smf::Bytes;
using smf::Track;

namespace {

using testsupport::ToolRun;

// Runs the built tool as a process of its own, so these tests see only its output and exit status
// and share no song state with it.
ToolRun quarnInfo(const std::string& args) {
    return testsupport::runTool(std::string(QUARN_BIN_DIR) + "/quarn-info " + args);
}

// A RIFF-wrapped song whose header declares a third track that is missing.
Bytes damagedRiffSong() {
    // 28 bytes of data. The text holds a quote, a backslash, a byte above 127 and a control
    // character, one for each way the output has to escape.
    Track first =
        Track().tempo(0, 500000).text(0, 0x03, std::string("Say \"hi\" \\ \xE9\x01")).end();
    // 23 bytes of data. The event at 192 has no status byte and runs on under 0x92, as a note-on
    // with velocity 0. The end event comes 10 ticks later, yet the expected length stays 192.
    Track second = Track()
                       .event(0, {0xC2, 5})
                       .event(0, {0xB2, 7, 100})
                       .event(0, {0xB2, 10, 30})
                       .event(0, {0x92, 60, 100})
                       .event(192, {60, 0})
                       .end(10);
    Bytes song = smf::header(1, 3, 96) + smf::chunk("MTrk", first.data()) +
                 smf::chunk("MTrk", second.data());
    return smf::bytes("RIFF") + smf::be(0, 4) + smf::bytes("RMIDdata") + smf::be(0, 4) + song;
}

// Line breaks inside a message are printed as a backslash and an n, which keeps each message on
// one line. The question appears the same whichever answer follows.
const std::string kMessages = "message Note|This is a RIFF-File !\n"
                              "message ERROR|Invalid End of File\n"
                              "message ERROR|Invalid Track Header !!!\\n2 from 3 Tracks could be "
                              "OK.\\nSystem Crash is possible!\\n\\nPlay anyway ?\n";

TEST(QuarnInfoTest, PrintsMessagesHeaderTracksAndEvents) {
    TempFile file(damagedRiffSong());
    ToolRun run = quarnInfo("--yes " + file.path());
    EXPECT_EQ(run.status, 0);
    // Offsets follow from the layout: 20 bytes of wrapper, 14 of header and 8 of chunk header put
    // track 0 at 42, and 42 + 28 + 8 = 78 is track 1. Channels count from 1, with 0 for none. An
    // event line gives time, status in hex, two values and the track; the tempo event shows as ff
    // with its BPM. Beats are 192 / 96 + 1 = 3, for the whole song even on track 0.
    EXPECT_EQ(run.out,
              kMessages +
                  "header result=-2 format=1 tracks=2 division=96 length=101\n"
                  "track 0 start=42 length=28 channel=0 patch=255 volume=126 pan=64 "
                  "channelChanges=0 patchChanges=0 volumeChanges=0 panChanges=0 time=192 beats=3 "
                  "events=1 tempo=500000 eot=1 text=\"Say \\\"hi\\\" \\\\ \\xe9\\x01\"\n"
                  "track 1 start=78 length=23 channel=3 patch=5 volume=100 pan=30 "
                  "channelChanges=1 patchChanges=1 volumeChanges=1 panChanges=1 time=192 beats=3 "
                  "events=5 tempo=0 eot=1 text=\"\"\n"
                  "song events=6 length=192 tempoEvents=1 tempo=120\n"
                  "event 0 ff 120 0 0\n"
                  "event 0 c2 5 0 1\n"
                  "event 0 b2 7 100 1\n"
                  "event 0 b2 10 30 1\n"
                  "event 0 92 60 100 1\n"
                  "event 192 92 60 0 1\n");
}

TEST(QuarnInfoTest, SummaryPrintsOnlyMessagesHeaderAndSong) {
    TempFile file(damagedRiffSong());
    ToolRun run = quarnInfo(file.path() + " --summary --yes");
    EXPECT_EQ(run.status, 0);
    // 192 ticks of 5208 us (120 BPM, division 96); the first track's text
    // with its control character dropped.
    EXPECT_EQ(run.out, kMessages + "header result=-2 format=1 tracks=2 division=96 length=101\n"
                                   "song events=6 length=192 tempoEvents=1 tempo=120\n"
                                   "summary seconds=0.999 name=\"Say \\\"hi\\\" \\\\ \\xe9\"\n");
}

// The duration follows every tempo event, also beyond the largest count the
// load keeps: 33000 tempo changes a tick apart (150, 120, 150, ... BPM from
// tick 1, 4000 and 5000 us per tick at division 100), then 10000 ticks at 120.
TEST(QuarnInfoTest, SummaryFollowsMoreTempoEventsThanTheCountHolds) {
    Track t;
    for (int i = 0; i < 33000; ++i)
        t.tempo(1, i % 2 ? 500000 : 400000);
    // The long tail exposes a walk that stops at the kept count. Tempo event 32767 sets 150 BPM,
    // so the tail would last 40 s instead of 50 s.
    t.event(10000, {0x90, 60, 1}).end();
    TempFile file(smf::file(0, 100, {t}));
    ToolRun run = quarnInfo(file.path() + " --summary");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("tempoEvents=32767 tempo=150\nsummary seconds=198.499 "),
              std::string::npos)
        << run.out;
}

TEST(QuarnInfoTest, DamagedTrackAnsweredNoLoadsNothing) {
    TempFile file(damagedRiffSong());
    ToolRun run = quarnInfo(file.path());
    // Without --yes the question is answered no. The header line is still printed, with the
    // declared 3 tracks, but the exit status reports that no song was loaded.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              kMessages + "header result=-1 format=1 tracks=3 division=96 length=101\nsong none\n");
}

TEST(QuarnInfoTest, MissingOrEmptyFileShowsNoHeader) {
    TempFile file(Bytes{});
    for (const auto& [path, out] :
         {std::pair{(file.dir() / "missing.mid").string(), "song none\n"},
          std::pair{file.path(), "message ERROR|Filesize = 0\nsong none\n"}}) {
        ToolRun run = quarnInfo(path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, out);
    }
}

TEST(QuarnInfoTest, UsageErrorsAndHelp) {
    // Status 2 is for a wrong command line, apart from the 1 of a song that did not load. The
    // output modes exclude each other, so two of them together are an error as well.
    EXPECT_EQ(quarnInfo("").status, 2);
    EXPECT_EQ(quarnInfo("a.mid b.mid").status, 2);
    EXPECT_EQ(quarnInfo("--loud a.mid").status, 2);
    EXPECT_EQ(quarnInfo("--lyrics --lrc a.mid").status, 2);
    ToolRun help = quarnInfo("--help");
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // first line and leaves the rest of the help free.
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: quarn-info SONG [--yes] [--summary | --lyrics | --lrc]\n", 0),
              0u);
}

} // namespace
