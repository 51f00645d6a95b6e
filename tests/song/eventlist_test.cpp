// Building the event list: merge order, tempo events, growth, failures, and
// what the build leaves in the song and track records.
#include "song/event_list.h"
#include "song/song_fixture.h"

#include <algorithm>
#include <random>

using namespace songtest;
using smf::Bytes;
using smf::Track;

namespace {

// Builds small MIDI files in memory, loads them, and compares the resulting event list and the
// song and track records with values worked out by hand. loadTracks turns Track builders into a
// file image and loads it; after that a test reads the outcome through events(), songHeader,
// track(n) and shown(), so loading has to come first. The parameterized suites reuse this fixture
// to repeat one check over many distances or failures, with notesAfter computing the expected
// merge for big songs. BpmTest stands apart, as it needs no song.
class EventListTest : public SongTest {
  protected:
    void loadTracks(const std::vector<Track>& tracks, std::uint16_t format = 1,
                    std::uint16_t division = 96) {
        // A failed ASSERT below leaves only this helper; the calling test still goes on to its own
        // checks.
        SongFileLoad result = load(smf::file(format, division, tracks));
        ASSERT_TRUE(result.headerRead);
        ASSERT_NE(result.headerResult, -1);
    }
};

TEST_F(EventListTest, SingleTrackNoteOnAndOff) {
    loadTracks({Track().event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end()}, 0);
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 60, 100), note(96, 0x80, 60, 0)}));
    // This is an index, not a count: two events give 1, and a list of one event gives 0.
    EXPECT_EQ(songHeader->lastEventIndex, 1u);
    EXPECT_EQ(songHeader->songLength, 96u);
    // Without a tempo event the song runs at 120 bpm, and no tempo event is made up for the list.
    EXPECT_EQ(songInitialTempo, 120);
    EXPECT_EQ(songHeader->tempoEventCount, 0);
    EXPECT_EQ(track(0).trackTime, 96u);
    EXPECT_EQ(track(0).eventCount, 2u);
    EXPECT_EQ(track(0).endOfTrackSeen, 1);
    EXPECT_EQ(track(0).readPos, track(0).chunkEnd);
    EXPECT_TRUE(shown().empty());
}

TEST_F(EventListTest, EventsAtOneTickStandInTrackOrderThenFileOrder) {
    // Added up, the deltas give ticks 10, 10, 15 for track 0, then 0, 10, 10 for track 1 and 10,
    // 10 for track 2. At tick 10 a track hands over all its events before the next track gets its
    // turn, so the note-off of track 1 stands before the note-on of track 2.
    loadTracks({
        Track().event(10, {0x90, 1, 1}).event(0, {0x90, 2, 2}).event(5, {0x80, 1, 0}),
        Track().event(0, {0x91, 3, 3}).event(10, {0x91, 4, 4}).event(0, {0x81, 3, 0}),
        Track().event(10, {0x92, 5, 5}).event(0, {0x82, 5, 0}),
    });
    EXPECT_EQ(events(), (std::vector<SeqEvent>{
                            note(0, 0x91, 3, 3, 1),
                            note(10, 0x90, 1, 1, 0),
                            note(10, 0x90, 2, 2, 0),
                            note(10, 0x91, 4, 4, 1),
                            note(10, 0x81, 3, 0, 1),
                            note(10, 0x92, 5, 5, 2),
                            note(10, 0x82, 5, 0, 2),
                            note(15, 0x80, 1, 0, 0),
                        }));
    EXPECT_EQ(songHeader->songLength, 15u);
    // These tracks carry no end-of-track event, so each keeps the time of its own last event;
    // compare the test in which the end of track follows the last note.
    EXPECT_EQ(track(0).trackTime, 15u);
    EXPECT_EQ(track(1).trackTime, 10u);
}

// Tracks of note-ons after the given delta times, and the list they must
// give: the events sorted by time, then track, then file order.
struct MergeCase {
    std::vector<Track> tracks;
    std::vector<SeqEvent> expected;
};

// Each inner list becomes one track. Status, key and velocity are derived from the track and note
// numbers, so a misplaced event shows up in the comparison. The track number is stored as a BYTE,
// so at most 256 lists fit.
MergeCase notesAfter(const std::vector<std::vector<DWORD>>& deltas) {
    MergeCase c;
    for (std::size_t k = 0; k < deltas.size(); ++k) {
        Track t;
        DWORD time = 0;
        // The modulo keeps the status within 0x90 to 0x9F. Tracks 1 and 17 therefore share a
        // status, and the track field tells them apart.
        auto status = static_cast<BYTE>(0x90 + k % 16);
        for (std::size_t i = 0; i < deltas[k].size(); ++i) {
            time += deltas[k][i];
            auto key = static_cast<BYTE>((k * 7 + i) % 128);
            t.event(deltas[k][i], {status, key, BYTE(i)});
            c.expected.push_back(note(time, status, key, BYTE(i), BYTE(k)));
        }
        // The end of track comes 0 to 99 ticks after the last note and is not added to the
        // expected list, so it must leave no event behind.
        c.tracks.push_back(t.end(static_cast<DWORD>(k % 100)));
    }
    // Events were pushed track by track in file order. The comparison looks at time and track
    // only, so the sort has to be stable to keep two notes of one track at the same tick in file
    // order.
    std::stable_sort(c.expected.begin(), c.expected.end(),
                     [](const SeqEvent& x, const SeqEvent& y) {
                         return x.time != y.time ? x.time < y.time : x.track < y.track;
                     });
    return c;
}

// A song of many tracks with random times and ties. The delta times reach
// up to the parameter: short ones keep the tracks close together, long ones
// let tracks run alone and wait far ahead of the others.
class RandomMergeTest : public EventListTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(RandomMergeTest, ManyTracksMergeInTimeTrackAndFileOrder) {
    // A fixed seed gives the same song on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::vector<DWORD>> deltas(250);
    for (auto& track : deltas) {
        // About one delta in four is forced to 0, which gives ties inside a track even at the
        // largest limit. Forty deltas below 1 << 24 add up to less than 2^32, so no time wraps
        // around here.
        for (int i = 0; i < 40; ++i)
            track.push_back(random() % 4 == 0 ? 0 : random() % GetParam());
    }
    MergeCase c = notesAfter(deltas);
    loadTracks(c.tracks);
    EXPECT_EQ(events(), c.expected);
    // The length is the time of the last listed event, although some tracks have their end of
    // track later.
    EXPECT_EQ(songHeader->songLength, c.expected.back().time);
}

// With 50 a track spans at most 40 * 49 = 1960 ticks, so 250 tracks collide all the time; with 1
// << 24 their events lie far apart.
INSTANTIATE_TEST_SUITE_P(DeltaLimits, RandomMergeTest, ::testing::Values(50, 5000, 1u << 24));

// Tracks due 1023, 1024, 1025 ticks and more ahead of the others, in turns.
TEST_F(EventListTest, TracksFarAheadComeInOrder) {
    // The values lie just below, at and just above 1024 and 2048, mixed with tiny steps, so that a
    // track is sometimes far ahead and sometimes level with the others.
    const std::vector<DWORD> steps{1023, 1024, 1025, 0, 1, 2047, 2048, 2049, 4096, 3};
    std::vector<std::vector<DWORD>> deltas(12);
    for (std::size_t k = 0; k < deltas.size(); ++k) {
        // The start and the stride through steps depend on the track. Track 4, for example, has
        // stride 2 and takes 1, 2048, 4096, 1023, 1025, so the tracks do not move in step.
        for (std::size_t i = 0; i < 30; ++i)
            deltas[k].push_back(steps[(k + i * (k % 3 + 1)) % steps.size()]);
    }
    MergeCase c = notesAfter(deltas);
    loadTracks(c.tracks);
    EXPECT_EQ(events(), c.expected);
}

// A track whose next event lies far after every other track's, at several
// distances, is taken at its own time.
class LongDeltaTest : public EventListTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(LongDeltaTest, EventComesAtItsTime) {
    const DWORD d = GetParam();
    // The largest distance, 0x7FFFFFFF, puts the last event at 0x80001387, so times have to be
    // compared as unsigned values. It also has 31 bits, more than the four 7-bit groups of a
    // standard delta time.
    loadTracks({Track().event(0, {0x90, 1, 1}).event(d, {0x90, 2, 2}),
                Track().event(0, {0x91, 3, 3}).event(d + 5000, {0x91, 4, 4})});
    EXPECT_EQ(events(),
              (std::vector<SeqEvent>{note(0, 0x90, 1, 1), note(0, 0x91, 3, 3, 1),
                                     note(d, 0x90, 2, 2), note(d + 5000, 0x91, 4, 4, 1)}));
}

INSTANTIATE_TEST_SUITE_P(Distances, LongDeltaTest,
                         ::testing::Values(1, 1023, 1024, 1025, 2048, 0x7FFFFFFF));

// A track that is due alone takes its events up to the next time at which
// another track is due; there the tracks take their turns in index order.
TEST_F(EventListTest, TrackDueAloneGoesOnUntilAnotherTrackIsDue) {
    // Track 1 is alone at 0, 10 and 20. Its next time, 30, lies beyond the 25 of track 2, so it
    // has to stop there. At 30 it ties with track 0, which goes first by its lower index.
    loadTracks({Track().event(30, {0x90, 1, 1}),
                Track()
                    .event(0, {0x91, 2, 2})
                    .event(10, {0x91, 3, 3})
                    .event(10, {0x91, 4, 4})
                    .event(10, {0x91, 5, 5}),
                Track().event(25, {0x92, 6, 6})});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x91, 2, 2, 1), note(10, 0x91, 3, 3, 1),
                                               note(20, 0x91, 4, 4, 1), note(25, 0x92, 6, 6, 2),
                                               note(30, 0x90, 1, 1, 0), note(30, 0x91, 5, 5, 1)}));
}

// A delta time that ends a track's chunk finishes the track: the bytes after
// it (here the next chunk) are not decoded, also while the track is due
// alone. One-byte and longer delta times.
class DeltaEndingTheChunkTest : public EventListTest,
                                public ::testing::WithParamInterface<DWORD> {};

TEST_P(DeltaEndingTheChunkTest, FinishesTheTrack) {
    Track ending = Track().event(0, {0x91, 1, 1}).event(5, {0x91, 2, 2});
    // These are the last bytes of the chunk: 10 takes one byte, 200 takes two (0x81 0x48).
    ending.raw(smf::vlq(GetParam()));
    // A following chunk is needed to catch a read that goes too far: the letters "MTrk" are all
    // below 0x80 and would pass as running-status data for another 0x91 note.
    loadTracks({Track().event(1000, {0x90, 3, 3}), ending, Track().event(1000, {0x92, 4, 4})});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x91, 1, 1, 1), note(5, 0x91, 2, 2, 1),
                                               note(1000, 0x90, 3, 3), note(1000, 0x92, 4, 4, 2)}));
    // The trailing delta still counts, so with 10 the track time is 15, although no event stands
    // there.
    EXPECT_EQ(track(1).trackTime, 5 + GetParam());
    EXPECT_EQ(track(1).readPos, track(1).chunkEnd);
    EXPECT_EQ(track(1).eventCount, 2u);
    EXPECT_TRUE(shown().empty());
}

INSTANTIATE_TEST_SUITE_P(DeltaTimes, DeltaEndingTheChunkTest, ::testing::Values(10, 200));

// Track times are 32-bit and wrap around; the passes then follow the
// smallest time of all tracks, and a track that wrapped below the time of
// the pass waits until the pass is over.
TEST_F(EventListTest, TimesThatWrapAroundFollowThePasses) {
    // Track 0 goes from 0xFFFFFFF0 to 0x10 by wrapping, track 1 to 0xFFFFFFF5 without. Once the
    // pass at 0xFFFFFFF0 is over, 0x10 is the smallest time and is taken first, so the list goes
    // back in time at that point.
    loadTracks({Track().event(0xFFFFFFF0, {0x90, 1, 1}).event(0x20, {0x90, 2, 2}),
                Track().event(0xFFFFFFF0, {0x91, 3, 3}).event(5, {0x91, 4, 4})});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{
                            note(0xFFFFFFF0, 0x90, 1, 1, 0), note(0xFFFFFFF0, 0x91, 3, 3, 1),
                            note(0x10, 0x90, 2, 2, 0), note(0xFFFFFFF5, 0x91, 4, 4, 1)}));
}

// A track that wraps around after a track before it has gone on to later
// times: the passes still take the wrapped track's events first.
TEST_F(EventListTest, WrapAfterAnEarlierTrackWentOnFollowsThePasses) {
    // Adding 0xFFFFFFFB to 10 is the same as subtracting 5 in 32 bits, so track 1 goes from 10 to
    // 5. Track 0 is already waiting at 100, and the smaller 5 must still be found before it.
    loadTracks({Track().event(0, {0x90, 1, 1}).event(100, {0x90, 2, 2}),
                Track().event(10, {0x91, 3, 3}).event(0xFFFFFFFB, {0x91, 4, 4})});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 1, 1, 0), note(10, 0x91, 3, 3, 1),
                                               note(5, 0x91, 4, 4, 1), note(100, 0x90, 2, 2, 0)}));
    EXPECT_EQ(track(1).trackTime, 5u);
}

// Decoding messages come in the order of the passes that meet them, not in
// track order.
TEST_F(EventListTest, MessagesComeInTheOrderOfTheirTimes) {
    // Track 0 has its bad meta type at tick 50. Track 1, the last chunk of the file, has a note at
    // tick 10 that lacks its velocity, so its message comes first although its track is second.
    loadTracks({Track().event(0, {0x90, 60, 1}).raw({50, 0xFF, 0x90, 0x00}),
                Track().event(0, {0x91, 61, 1}).raw({10, 0x91, 62})});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 60, 1), note(0, 0x91, 61, 1, 1),
                                               note(10, 0x91, 62, 0, 1)}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid End of File",
                                                 "ERROR|Invalid Meta Event Type"}));
}

TEST_F(EventListTest, TempoEventsOfTheFirstTrackWithoutRepeats) {
    // 500000 microseconds per quarter are 120 bpm. The same tempo at 480 adds nothing, and 400000
    // at 960 gives 150 bpm, so two tempo events are counted.
    loadTracks({Track().tempo(0, 500000).tempo(480, 500000).tempo(480, 400000).end(),
                Track().event(0, {0x90, 60, 1}).event(1000, {0x80, 60, 0})});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{tempoEvent(0, 120), note(0, 0x90, 60, 1, 1),
                                               tempoEvent(960, 150), note(1000, 0x80, 60, 0, 1)}));
    EXPECT_EQ(songHeader->tempoEventCount, 2);
    EXPECT_EQ(songInitialTempo, 120);
    EXPECT_EQ(track(0).eventCount, 2u);
    // The last tempo stands at 960, yet a track that met its end of track reports the time of the
    // song's last event.
    EXPECT_EQ(track(0).trackTime, 1000u);
}

TEST_F(EventListTest, TempoInOtherTracksOnlySetsTheirField) {
    loadTracks({Track().event(0, {0x90, 60, 1}).end(), Track().tempo(0, 400000).end()});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 60, 1)}));
    EXPECT_EQ(songHeader->tempoEventCount, 0);
    EXPECT_EQ(songInitialTempo, 120);
    EXPECT_EQ(track(1).tempo, 400000u);
}

TEST_F(EventListTest, FirstTempoAfterTickZeroIsTheInitialTempo) {
    // 60000000 / 600000 is 100 bpm. The first tempo found sets the initial value even though a
    // note stands before it.
    loadTracks({Track().event(0, {0x90, 60, 1}).tempo(1000, 600000).end()}, 0);
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 60, 1), tempoEvent(1000, 100)}));
    EXPECT_EQ(songInitialTempo, 100);
    EXPECT_EQ(songHeader->songLength, 1000u);
}

TEST_F(EventListTest, InitialTempoReachesThePlayback) {
    loadTracks({Track().tempo(0, 600000).event(0, {0x90, 60, 1}).end()}, 0, 100);
    EXPECT_EQ(songHeader->usPerTick, 6000u); // 100 bpm at 100 ticks per quarter
    EXPECT_EQ(songHeader->eventIndex, 0u);
}

TEST_F(EventListTest, TempoBeyond65535BpmKeepsTheLow16Bits) {
    // 60000000 / 900 is 66666, which does not fit 16 bits; 1130 remains.
    loadTracks({Track().tempo(0, 900).event(0, {0x90, 60, 1}).end()}, 0);
    EXPECT_EQ(events().front(), tempoEvent(0, 66666 - 65536));
}

TEST_F(EventListTest, MalformedTempoInTheFirstTrackRepeatsTheTempoItHad) {
    // Four data bytes are one too many for a tempo, so 400000 stays in force at tick 10. That is a
    // repeat and is not listed; the next event is the change to 120 bpm at tick 20.
    loadTracks({Track().tempo(0, 400000).meta(10, 0x51, {1, 2, 3, 4}).tempo(10, 500000).end()}, 0);
    EXPECT_EQ(events(), (std::vector<SeqEvent>{tempoEvent(0, 150), tempoEvent(20, 120)}));
}

TEST_F(EventListTest, OnlyMetaEventsGiveNoEvents) {
    // Names and ends of track are not stored, and a tempo outside the first track is not listed,
    // so nothing is left and the user is told so.
    loadTracks({Track().text(0, 0x03, "Name").end(), Track().tempo(0, 500000).end(10)});
    EXPECT_EQ(songHeader->eventList, nullptr);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Note|No Events"}));
}

TEST_F(EventListTest, TempoOfTheFirstTrackAloneIsPlayable) {
    loadTracks({Track().tempo(0, 500000).end()});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{tempoEvent(0, 120)}));
    EXPECT_EQ(songHeader->lastEventIndex, 0u);
    EXPECT_EQ(songHeader->songLength, 0u);
}

TEST_F(EventListTest, MoreEventsThanAThirdOfTheFileGrowTheList) {
    Track t;
    // Program changes have one data byte. With running status each further event takes just a
    // delta byte and a data byte, which packs more events into the file than one per three bytes.
    t.event(0, {0xC0, 0});
    for (int i = 0; i < 30000; ++i)
        t.event(1, {BYTE(i % 128)}); // 2 bytes each
    loadTracks({t}, 0);
    // Checks the premise: the file is about 60025 bytes long, a third of it is 20008, and 30001
    // events exceed that. Longer events would let the test pass without the list having to grow.
    ASSERT_GT(30001u, songHeader->fileLength / 3);
    ASSERT_EQ(songHeader->lastEventIndex, 30000u);
    EXPECT_EQ(events().back(), note(30000, 0xC0, 29999 % 128, 0));
    EXPECT_TRUE(shown().empty());
}

TEST_F(EventListTest, EndOfTrackAfterTheLastNoteDoesNotLengthenTheSong) {
    // The ends of track lie at 296 and 500, but the last note is at 96. Both track times become
    // 96, also for track 1, whose only note is at 0.
    loadTracks({Track().event(0, {0x90, 60, 1}).event(96, {0x80, 60, 0}).end(200),
                Track().event(0, {0x91, 60, 1}).end(500)});
    EXPECT_EQ(songHeader->songLength, 96u);
    EXPECT_EQ(track(0).trackTime, 96u);
    EXPECT_EQ(track(1).trackTime, 96u);
}

TEST_F(EventListTest, BytesAfterEndOfTrackAreStillDecoded) {
    // The chunk size decides where a track ends, not the end-of-track event: the note-off behind
    // it is listed at tick 10.
    loadTracks({Track().event(0, {0x90, 60, 1}).end().event(10, {0x80, 60, 0})}, 0);
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 60, 1), note(10, 0x80, 60, 0)}));
}

TEST_F(EventListTest, DataBeforeTheFirstStatusByteIsNotStored) {
    // With no status to run on, 60 and 1 are passed over and not counted. The later 61 and 1 do
    // have one, the 0x90 before them, and become a note at tick 10.
    loadTracks({Track().event(0, {60, 1}).event(5, {0x90, 60, 1}).event(5, {61, 1})}, 0);
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(5, 0x90, 60, 1), note(10, 0x90, 61, 1)}));
    EXPECT_EQ(track(0).eventCount, 2u);
}

TEST_F(EventListTest, InvalidMetaTypeKeepsWhatCameBeforeAndTheOtherTracks) {
    // 0x90 is no valid meta type, as those lie below 0x80. The rest of track 0 is given up,
    // including its note-off at 15, while track 1 still delivers its note at 20.
    loadTracks({Track().event(0, {0x90, 60, 1}).raw({10, 0xFF, 0x90, 0x00}).event(5, {0x80, 60, 0}),
                Track().event(20, {0x91, 60, 1})});
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 60, 1), note(20, 0x91, 60, 1, 1)}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid Meta Event Type"}));
}

TEST_F(EventListTest, ReadingBeyondTheFileIsReportedOncePerLoad) {
    // A chunk that claims more than the file holds, whose last event is cut.
    Bytes file = smf::header(0, 1, 96) +
                 smf::chunk("MTrk", 1000,
                            Track().event(0, {0x90, 60, 1}).raw({0x05, 0xF0, 1, 2, 0x83}).data());
    load(file);
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 60, 1)}));
    // The claimed 1000 bytes are cut down to what the file holds.
    EXPECT_EQ(track(0).chunkEnd, file.size());
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid End of File"}));
    load(file);
    // The messages of both loads add up, one from each, so the second load must be able to report
    // again.
    EXPECT_EQ(shown().size(), 2u);
}

TEST_F(EventListTest, CutOffNoteIsCompletedWithZeros) {
    Bytes file =
        smf::header(0, 1, 96) +
        smf::chunk("MTrk", 1000, Track().event(0, {0x90, 60, 1}).raw({7, 0x90, 62}).data());
    load(file);
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 60, 1), note(7, 0x90, 62, 0)}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid End of File"}));
}

TEST_F(EventListTest, TempoCountStopsShortOfTheOverrideSign) {
    // The two tempos alternate, since a repeated one would be dropped. All 33000 events are
    // listed, but the count stops at 32767, the largest signed 16-bit value.
    Track t;
    for (int i = 0; i < 33000; ++i)
        t.tempo(1, i % 2 ? 500000 : 400000);
    loadTracks({t}, 0);
    EXPECT_EQ(songHeader->lastEventIndex, 32999u);
    EXPECT_EQ(songHeader->tempoEventCount, INT16_MAX);
}

TEST_F(EventListTest, AcceptedDamagedSongPlaysTheTracksBeforeTheDamage) {
    Bytes file = smf::header(1, 3, 96) + smf::chunk("MTrk", Track().event(0, {0x90, 1, 1}).data()) +
                 smf::chunk("MTrk", Track().event(3, {0x91, 2, 2}).data());
    // The header announces three tracks and two follow, so loading asks a question. The answer has
    // to be queued before the load that asks it.
    presenter.scriptAnswer(IDYES);
    EXPECT_EQ(load(file).headerResult, -2);
    EXPECT_EQ(events(), (std::vector<SeqEvent>{note(0, 0x90, 1, 1), note(3, 0x91, 2, 2, 1)}));
}

// Failures of the build leave no list, and the previous song's length and
// last index as they were.
struct FailureCase {
    const char* name;
    int allocationsBefore; // file buffer, track table, event list, growths
    std::string box;
};

class BuildFailureTest : public EventListTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BuildFailureTest, LeavesNoListAndThePreviousValues) {
    // This good load supplies the values that must survive: length 50 and last index 1.
    loadTracks({Track().event(0, {0x90, 60, 1}).event(50, {0x80, 60, 0})}, 0);
    ASSERT_EQ(songHeader->songLength, 50u);
    // Drops earlier messages, so that the final check sees just the box of the failing load.
    presenter.clear();

    Track growing;
    // Only this song needs a growth step, because its 30001 two-byte events exceed a third of the
    // file size.
    growing.event(0, {0xC0, 0});
    for (int i = 0; i < 30000; ++i)
        growing.event(1, {1});
    Track small = Track().event(0, {0x90, 60, 1}).event(10, {0x80, 60, 0});
    const FailureCase& c = GetParam();
    // Lets the given number of allocations succeed and fails the next one. It must come after the
    // first load, which would otherwise use it up.
    GlobalFailNextAllocations(1, c.allocationsBefore);
    // The expected box text also selects the song, so a change to the growth message has to be
    // made here and in the case list alike.
    load(smf::file(0, 96, {c.box == "ERROR|No Event-Buffer (1)" ? growing : small}));

    EXPECT_EQ(songHeader->eventList, nullptr);
    EXPECT_EQ(songHeader->songLength, 50u);
    EXPECT_EQ(songHeader->lastEventIndex, 1u);
    EXPECT_EQ(shown(), (std::vector<std::string>{c.box}));
}

// NoGrowth and NoShrink both fail the fourth allocation. With the growing song that is the larger
// list, with the small one the final trimming, hence the different boxes.
INSTANTIATE_TEST_SUITE_P(Cases, BuildFailureTest,
                         ::testing::Values(FailureCase{"NoFirstList", 2, "ERROR|No Event-Buffer "},
                                           FailureCase{"NoGrowth", 3, "ERROR|No Event-Buffer (1)"},
                                           FailureCase{"NoShrink", 3, "Note|No Events"}),
                         [](const auto& test) { return std::string(test.param.name); });

struct BpmCase {
    DWORD us;
    WORD bpm;
};

class BpmTest : public ::testing::TestWithParam<BpmCase> {};

TEST_P(BpmTest, ConvertsMicrosecondsPerQuarter) {
    EXPECT_EQ(UsPerQuarterToBpm(GetParam().us), GetParam().bpm);
}

// Zero gives the default 120 instead of a division by zero. Fractions are cut off: 700000 gives
// 85.7 and so 85. Results wrap at 16 bits: 916 gives 65502, which still fits, while 915 gives
// 65573 and leaves 37.
INSTANTIATE_TEST_SUITE_P(Cases, BpmTest,
                         ::testing::Values(BpmCase{0, 120}, BpmCase{500000, 120},
                                           BpmCase{400000, 150}, BpmCase{600000, 100},
                                           BpmCase{700000, 85}, BpmCase{916, 65502},
                                           BpmCase{915, 65573 - 65536}, BpmCase{0xFFFFFF, 3},
                                           BpmCase{1, 60000000 & 0xFFFF}));

} // namespace
