// The name the tools show for a song: the first Track Name that is not
// blank, found by reading each track's events as the event list builder does.
#include "song/song_fixture.h"
#include "song/track_name.h"

using namespace songtest;

namespace {

smf::Track named(std::string_view name) {
    smf::Track t;
    t.text(0, 0x03, name).event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    return t;
}

class TrackName : public SongTest {
  protected:
    std::string nameOf(const std::vector<smf::Track>& tracks) {
        bytes_ = smf::file(1, 96, tracks);
        load(bytes_);
        if (!songHeader->eventList) return "<not loaded>";
        return firstTrackName(*songHeader);
    }
    smf::Bytes bytes_;
};

TEST_F(TrackName, FirstNameThatIsNotBlankInTrackOrder) {
    smf::Track instrumentFirst;
    instrumentFirst.text(0, 0x04, "Piano").text(0, 0x03, "Song").event(0, {0x90, 60, 1}).end();
    smf::Track runningStatus;
    runningStatus.event(0, {0x90, 60, 100}).raw({0x00, 62, 100}).text(0, 0x03, "Late").end();
    const std::string longName(60, 'n');
    struct Case {
        const char* what;
        std::vector<smf::Track> tracks;
        std::string name;
    };
    const Case cases[] = {
        {"a blank name is passed over", {named("   "), named("Lead")}, "Lead"},
        {"only Track Name counts", {instrumentFirst}, "Song"},
        {"controls show as blanks, cut at a zero byte",
         {named(std::string_view("\tA\x01"
                                 "B  \0C",
                                 8))},
         "A B"},
        {"after messages in running status", {runningStatus, named("Other")}, "Late"},
        {"longer than the track table's text", {named(longName)}, longName},
        {"none", {named("")}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(c.tracks), c.name) << c.what;
}

TEST_F(TrackName, ATrackAbandonedAtAnInvalidMetaTypeHidesItsLaterName) {
    smf::Track damaged;
    damaged.meta(0, 0x85, {1}).text(0, 0x03, "Hidden").end();
    EXPECT_EQ(nameOf({named(""), damaged, named("Third")}), "Third");
    // The load reported it; the walk does not again, and the loaded tracks
    // keep their state.
    EXPECT_EQ(presenter.boxes().size(), 1u);
    const DWORD readPos = track(2).readPos;
    firstTrackName(*songHeader);
    EXPECT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(track(2).readPos, readPos);
}

} // namespace
