// Decoding single track events: delta times, channel messages in and out of
// running status, meta events, system messages, and hostile lengths.
#include "song/byte_reader.h"
#include "song/song_fixture.h"
#include "song/track_decoder.h"

#include <algorithm>

using namespace songtest;
using smf::Bytes;

namespace {

// The decoder core run on a track's readPos and channel state, as the event
// list builder runs it between its tracks.
template <class Step> auto onReadPos(TrackRecord& track, Step step) {
    // The step works on this cursor and on a copy of the channel state, not on the track's own
    // fields.
    ByteCursor cursor = cursorAt(track.readPos);
    trackdecoder::ChannelState state = trackdecoder::channelStateOf(track);
    auto result = step(cursor, state);
    // Both copies go back before the result is returned, so the next call carries on where this
    // one stopped. Whatever the step itself wrote to track.readPos is replaced by the cursor's
    // position.
    trackdecoder::storeChannelState(track, state);
    track.readPos = cursor.pos;
    return result;
}

// Reads one variable-length number at readPos and moves readPos behind it. The channel state is
// not used by the step and goes back as it came.
DWORD readVarLen(TrackRecord& track) {
    return onReadPos(track, [](ByteCursor& in, auto&) { return trackdecoder::varLen(in); });
}

// Decodes the event at readPos (its delta time already read); its kind goes
// to decodedKind.
void decodeEvent(TrackRecord& track) {
    // The kind is kept in the song and not in the track, so a further event overwrites it. kind()
    // finds it there because over() points the track at songHeader.
    track.song->decodedKind = onReadPos(
        track, [&](ByteCursor& in, auto& state) { return trackdecoder::event(track, state, in); });
}

// Gives the tests one track, t, over a buffer of their choice. A test calls over() before it
// decodes, because that sets the reader's bounds and the song that decodeEvent writes to; calling
// it again starts afresh with a new track.
class DecoderTest : public SongTest {
  protected:
    // A track over `data` as the header check leaves it; the chunk ends
    // `slack` bytes before the end of the buffer.
    TrackRecord& over(const Bytes& data, DWORD slack = 0) {
        // The reader gets a bare pointer, so the bytes are copied into the fixture first; a test's
        // brace list would be gone by the time the events are decoded.
        data_ = data;
        setReaderBounds(data_.data(), static_cast<DWORD>(data_.size()));
        t = TrackRecord{};
        t.song = songHeader;
        // With 30 bytes and a slack of 20 the chunk ends at 10, while positions 10 to 29 can still
        // be read. That separates running past the chunk from running past the buffer.
        t.chunkEnd = static_cast<DWORD>(data_.size()) - slack;
        t.chunkLength = t.chunkEnd;
        // These three start values are repeated as defaults in ChannelCase and have to change
        // together with them. 0xFF is no valid program number, so a track's first program counts
        // as a change.
        t.patch = 0xFF;
        t.volume = 126;
        t.pan = 64;
        return t;
    }
    BYTE kind() const { return songHeader->decodedKind; }
    Bytes data_;
    TrackRecord t{};
};

struct VarLenCase {
    Bytes bytes;
    DWORD value;
};

class VarLenTest : public DecoderTest, public ::testing::WithParamInterface<VarLenCase> {};

// The position is checked along with the value, since a number read correctly but with a byte too
// few or too many would shift the events after it.
TEST_P(VarLenTest, ReadsValueAndAllItsBytes) {
    over(GetParam().bytes);
    EXPECT_EQ(readVarLen(t), GetParam().value);
    EXPECT_EQ(t.readPos, GetParam().bytes.size());
}

// Seven bits come from each byte, highest first, and a set top bit means that another byte
// follows. {0x81, 0x00} is 1 << 7, or 128. In {0x90, 0x80, 0x80, 0x80, 0x01} the 0x10 would land
// on bit 32 and drops out, which leaves 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, VarLenTest,
    ::testing::Values(VarLenCase{{0x00}, 0}, VarLenCase{{0x7F}, 127}, VarLenCase{{0x81, 0x00}, 128},
                      VarLenCase{{0xFF, 0x7F}, 16383},
                      VarLenCase{{0x81, 0x80, 0x80, 0x00}, 2097152},
                      VarLenCase{{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF},
                      // Bits shifted beyond 32 are lost.
                      VarLenCase{{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF},
                      VarLenCase{{0x90, 0x80, 0x80, 0x80, 0x01}, 1},
                      // No limit on the number of bytes.
                      VarLenCase{{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x05}, 5}));

// Both bytes announce another one, so a third is read beyond the buffer. It reads as zero, which
// has no top bit and so ends the number: 1, 1, 0 give 16384 + 128. The position still counts the
// missing byte, hence 3 after two bytes.
TEST_F(DecoderTest, VarLenRunningOffTheFileStopsWithZero) {
    over({0x81, 0x81});
    EXPECT_EQ(readVarLen(t), (1u << 14) | (1u << 7));
    EXPECT_EQ(t.readPos, 3u);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid End of File"}));
}

// The state a run of channel messages leaves in the track. Patch, volume and
// pan and their change counts left out of a case keep the values of a track
// that no message has touched.
struct ChannelCase {
    // Becomes part of the test's name, so it must be unique within the list and made of letters,
    // digits or underscores.
    const char* name;
    Bytes bytes; // events without delta times
    // How many times decodeEvent is called; the expected values below are those after the last
    // call.
    int events;
    // runningStatus is stored as the upper half of the status byte less one, and channel counts
    // from 1. For 0xC5 that gives 0xC0 - 1 = 0xBF and channel 6. Before a first status both are 0.
    BYTE data1, data2, runningStatus, channel;
    // Counts moves to a different channel, and the first message is one too, since the channel
    // starts at 0: channels 1, 2, 1 make 3.
    std::int16_t channelChanges;
    BYTE patch = 0xFF;
    // Goes up when the program differs from the one before, so 5 followed by 5 counts once. Volume
    // behaves differently: its count goes up with a repeated value as well.
    std::int16_t patchChanges = 0;
    BYTE volume = 126;
    std::int16_t volumeChanges = 0;
    BYTE pan = 64;
    std::int16_t panChanges = 0;
};

class ChannelTest : public DecoderTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelTest, TrackStateAfterMessages) {
    const ChannelCase& c = GetParam();
    over(c.bytes);
    // The bytes hold no delta times, so the events are decoded back to back.
    for (int i = 0; i < c.events; ++i)
        decodeEvent(t);
    EXPECT_EQ(kind(), kKindChannel);
    // Catches a message that takes the wrong number of data bytes, even where the stored values
    // happen to agree.
    EXPECT_EQ(t.readPos, c.bytes.size());
    EXPECT_EQ(t.data1, c.data1);
    EXPECT_EQ(t.data2, c.data2);
    EXPECT_EQ(t.runningStatus, c.runningStatus);
    EXPECT_EQ(t.channel, c.channel);
    EXPECT_EQ(t.channelChanges, c.channelChanges);
    EXPECT_EQ(t.patch, c.patch);
    EXPECT_EQ(t.patchChanges, c.patchChanges);
    EXPECT_EQ(t.volume, c.volume);
    EXPECT_EQ(t.volumeChanges, c.volumeChanges);
    EXPECT_EQ(t.pan, c.pan);
    EXPECT_EQ(t.panChanges, c.panChanges);
    EXPECT_TRUE(shown().empty());
}

// Program change and channel pressure take one data byte and leave data2 at 0. Data before a first
// status is read as a pair and stored, with channel and running status still 0. In
// "RunningStatusSurvivesMetaAndSysex" the four events are a note, an empty text, a system
// exclusive closed at once by 0xF7, and 61, 2, which is read as another note on channel 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelTest,
    ::testing::Values(ChannelCase{.name = "NoteOnThenRunningStatus",
                                  .bytes = {0x90, 0x3C, 0x64, 0x3C, 0x00},
                                  .events = 2,
                                  .data1 = 0x3C,
                                  .data2 = 0,
                                  .runningStatus = 0x8F,
                                  .channel = 1,
                                  .channelChanges = 1},
                      // Messages in running status count in the track's values
                      // like those with their own status byte.
                      ChannelCase{.name = "ProgramChangeRunningStatusReadsNoMore",
                                  .bytes = {0xC5, 0x10, 0x11},
                                  .events = 2,
                                  .data1 = 0x11,
                                  .data2 = 0,
                                  .runningStatus = 0xBF,
                                  .channel = 6,
                                  .channelChanges = 1,
                                  .patch = 0x11,
                                  .patchChanges = 2},
                      ChannelCase{.name = "SameProgramInRunningStatusCountsOnce",
                                  .bytes = {0xC0, 5, 5},
                                  .events = 2,
                                  .data1 = 5,
                                  .data2 = 0,
                                  .runningStatus = 0xBF,
                                  .channel = 1,
                                  .channelChanges = 1,
                                  .patch = 5,
                                  .patchChanges = 1},
                      ChannelCase{.name = "VolumeThenPanInRunningStatus",
                                  .bytes = {0xB0, 0x07, 0x5A, 0x0A, 0x34},
                                  .events = 2,
                                  .data1 = 0x0A,
                                  .data2 = 0x34,
                                  .runningStatus = 0xAF,
                                  .channel = 1,
                                  .channelChanges = 1,
                                  .volume = 0x5A,
                                  .volumeChanges = 1,
                                  .pan = 0x34,
                                  .panChanges = 1},
                      ChannelCase{.name = "NotesInRunningStatusAfterAProgramLeaveThePatch",
                                  .bytes = {0xC3, 9, 0x93, 60, 100, 61, 100},
                                  .events = 3,
                                  .data1 = 61,
                                  .data2 = 100,
                                  .runningStatus = 0x8F,
                                  .channel = 4,
                                  .channelChanges = 1,
                                  .patch = 9,
                                  .patchChanges = 1},
                      ChannelCase{.name = "ChannelPressureRunningStatus",
                                  .bytes = {0xD2, 0x40, 0x41},
                                  .events = 2,
                                  .data1 = 0x41,
                                  .data2 = 0,
                                  .runningStatus = 0xCF,
                                  .channel = 3,
                                  .channelChanges = 1},
                      ChannelCase{.name = "SameVolumeTwiceCountsTwice",
                                  .bytes = {0xB0, 7, 100, 0xB0, 7, 100},
                                  .events = 2,
                                  .data1 = 7,
                                  .data2 = 100,
                                  .runningStatus = 0xAF,
                                  .channel = 1,
                                  .channelChanges = 1,
                                  .volume = 100,
                                  .volumeChanges = 2},
                      ChannelCase{.name = "VolumeInRunningStatusCounts",
                                  .bytes = {0xB0, 7, 100, 7, 50},
                                  .events = 2,
                                  .data1 = 7,
                                  .data2 = 50,
                                  .runningStatus = 0xAF,
                                  .channel = 1,
                                  .channelChanges = 1,
                                  .volume = 50,
                                  .volumeChanges = 2},
                      ChannelCase{.name = "Pan",
                                  .bytes = {0xBF, 10, 20},
                                  .events = 1,
                                  .data1 = 10,
                                  .data2 = 20,
                                  .runningStatus = 0xAF,
                                  .channel = 16,
                                  .channelChanges = 1,
                                  .pan = 20,
                                  .panChanges = 1},
                      ChannelCase{.name = "SameProgramTwiceCountsOnce",
                                  .bytes = {0xC0, 5, 0xC0, 5},
                                  .events = 2,
                                  .data1 = 5,
                                  .data2 = 0,
                                  .runningStatus = 0xBF,
                                  .channel = 1,
                                  .channelChanges = 1,
                                  .patch = 5,
                                  .patchChanges = 1},
                      ChannelCase{.name = "Channels121",
                                  .bytes = {0x90, 60, 1, 0x91, 60, 1, 0x90, 60, 0},
                                  .events = 3,
                                  .data1 = 60,
                                  .data2 = 0,
                                  .runningStatus = 0x8F,
                                  .channel = 1,
                                  .channelChanges = 3},
                      ChannelCase{.name = "PitchBend",
                                  .bytes = {0xE3, 0x00, 0x40},
                                  .events = 1,
                                  .data1 = 0,
                                  .data2 = 0x40,
                                  .runningStatus = 0xDF,
                                  .channel = 4,
                                  .channelChanges = 1},
                      ChannelCase{.name = "PolyPressure",
                                  .bytes = {0xA9, 60, 33},
                                  .events = 1,
                                  .data1 = 60,
                                  .data2 = 33,
                                  .runningStatus = 0x9F,
                                  .channel = 10,
                                  .channelChanges = 1},
                      ChannelCase{.name = "NoteOff",
                                  .bytes = {0x8F, 60, 33},
                                  .events = 1,
                                  .data1 = 60,
                                  .data2 = 33,
                                  .runningStatus = 0x7F,
                                  .channel = 16,
                                  .channelChanges = 1},
                      ChannelCase{.name = "DataBytesAreNotChecked",
                                  .bytes = {0x90, 0x90, 0xF0},
                                  .events = 1,
                                  .data1 = 0x90,
                                  .data2 = 0xF0,
                                  .runningStatus = 0x8F,
                                  .channel = 1,
                                  .channelChanges = 1},
                      ChannelCase{.name = "DataBeforeAnyStatus",
                                  .bytes = {0x3C, 0x64},
                                  .events = 1,
                                  .data1 = 0x3C,
                                  .data2 = 0x64,
                                  .runningStatus = 0,
                                  .channel = 0,
                                  .channelChanges = 0},
                      ChannelCase{.name = "RunningStatusSurvivesMetaAndSysex",
                                  .bytes = {0x90, 60, 1, 0xFF, 0x01, 0x00, 0xF0, 0xF7, 61, 2},
                                  .events = 4,
                                  .data1 = 61,
                                  .data2 = 2,
                                  .runningStatus = 0x8F,
                                  .channel = 1,
                                  .channelChanges = 1}),
    [](const auto& test) { return std::string(test.param.name); });

// The counts are 16-bit signed, so 33000 rounds go beyond their limit of 32767. Volume, pan and
// patch change once a round, the patch because it alternates between 0 and 1. The channel goes to
// 2 and back in odd rounds, which makes 33000 changes plus the first one.
TEST_F(DecoderTest, ChangeCountsStopAtTheirLargestValue) {
    Bytes data;
    for (int i = 0; i < 33000; ++i) {
        smf::append(data, {BYTE(0xB0 + (i & 1)), 7, 1, 0xB0, 10, 1});
        smf::append(data, {0xC0, BYTE(i & 1)});
    }
    over(data);
    // The messages are complete and stand without delta times, so readPos meets chunkEnd exactly
    // after the last one.
    while (t.readPos < t.chunkEnd)
        decodeEvent(t);
    // A count that wrapped would be negative here; the expected behaviour is to stay at 32767.
    EXPECT_EQ(t.volumeChanges, INT16_MAX);
    EXPECT_EQ(t.panChanges, INT16_MAX);
    EXPECT_EQ(t.patchChanges, INT16_MAX);
    EXPECT_EQ(t.channelChanges, INT16_MAX);
}

// A channel message that the buffer cuts off reads as if the missing bytes
// were zeros, with one "Invalid End of File"; one that fits leaves the bytes
// after it alone. Each message is cut after every byte, and also followed by
// one or two more bytes, so that it is decoded both near the end of the
// buffer and with room after it.
struct CutCase {
    const char* name;
    Bytes before; // an event that sets the running status
    // Where `before` is filled this starts with data bytes and depends on the status that `before`
    // leaves.
    Bytes message;
};

class CutMessageTest : public DecoderTest, public ::testing::WithParamInterface<CutCase> {};

// Decodes twice for each cut: first over a full-length buffer whose bytes from the cut on are
// zero, then over the shortened one. The first result is the yardstick for the second, so the
// cases need no expected values of their own.
TEST_P(CutMessageTest, MissingBytesReadAsZeros) {
    const CutCase& c = GetParam();
    const Bytes following{0x55, 0x55};
    // n is the number of bytes kept. For the three bytes of "NoteOn" it runs from 0 to 5: three
    // cuts inside the message, one right behind it, and two with bytes to spare.
    for (std::size_t n = 0; n <= c.message.size() + following.size(); ++n) {
        SCOPED_TRACE(n);
        Bytes whole = c.message + following;
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
        // For "NoteOn" and n = 1 this is 0x93 followed by four zeros, while cut is 0x93 alone.
        Bytes zeros = whole;
        std::fill(zeros.begin() + static_cast<long>(n), zeros.end(), BYTE{0});

        // Forgets the messages of the round before; the same is done ahead of the second decode,
        // so that the final check sees what the cut buffer alone caused.
        presenter.clear();
        over(c.before + zeros);
        // Brings the track to the first byte of the message with its running status set. With an
        // empty `before` the loop does not run.
        while (t.readPos < c.before.size())
            decodeEvent(t);
        decodeEvent(t);
        // A copy, because the next over() resets t.
        const TrackRecord expected = t;

        presenter.clear();
        over(c.before + cut);
        while (t.readPos < c.before.size())
            decodeEvent(t);
        decodeEvent(t);
        EXPECT_EQ(kind(), kKindChannel);
        EXPECT_EQ(t.readPos, expected.readPos);
        // With n = 0 a status byte is missing too, and the zeros are then read as a pair of data
        // bytes without a status. "NoteOn" would move on by two and not by its three bytes, so the
        // full length is expected from the first kept byte on.
        if (n > 0) {
            EXPECT_EQ(t.readPos, c.before.size() + c.message.size());
        }
        EXPECT_EQ(t.data1, expected.data1);
        EXPECT_EQ(t.data2, expected.data2);
        EXPECT_EQ(t.runningStatus, expected.runningStatus);
        EXPECT_EQ(t.channel, expected.channel);
        EXPECT_EQ(t.patch, expected.patch);
        EXPECT_EQ(t.volume, expected.volume);
        EXPECT_EQ(t.volumeChanges, expected.volumeChanges);
        // One message is expected however many bytes are missing: "NoteOn" cut after its status
        // lacks two and still reports once.
        EXPECT_EQ(shown(), n < c.message.size()
                               ? std::vector<std::string>{"ERROR|Invalid End of File"}
                               : std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CutMessageTest,
                         ::testing::Values(CutCase{"NoteOn", {}, {0x93, 60, 100}},
                                           CutCase{"Volume", {}, {0xB2, 7, 90}},
                                           CutCase{"ProgramChange", {}, {0xC4, 17}},
                                           CutCase{"RunningNoteOn", {0x90, 60, 100}, {61, 90}},
                                           CutCase{"RunningProgramChange", {0xC0, 5}, {6}},
                                           CutCase{"RunningPitchBend", {0xE1, 0, 64}, {1, 65}},
                                           CutCase{"DataBeforeAnyStatus", {}, {60, 100}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Meta events: the kind reported, where reading continues, what they set.
struct MetaCase {
    const char* name;
    Bytes bytes;
    BYTE kind;
    // Position after the event, counted from its 0xFF byte: two bytes for 0xFF and the type, then
    // the length bytes, then the data.
    DWORD readPos;
    // 123 here, and "old" in the text, are what the test puts in beforehand, so a case with these
    // values expects the event to leave the field alone.
    DWORD tempo;
    const char* text;
    std::int16_t endOfTrack;
};

class MetaTest : public DecoderTest, public ::testing::WithParamInterface<MetaCase> {};

// Builds a meta event whose length field fits its data. Up to 127 bytes the length takes one byte;
// 300 is 2 * 128 + 44 and takes two, which is why that case ends at 4 + 300 and not 3 + 300.
Bytes metaBytes(BYTE type, const Bytes& data) {
    return Bytes{0xFF, type} + smf::vlq(static_cast<DWORD>(data.size())) + data;
}
Bytes repeated(char c, int n) {
    return Bytes(static_cast<std::size_t>(n), BYTE(c));
}

TEST_P(MetaTest, KindPositionAndEffect) {
    const MetaCase& c = GetParam();
    over(c.bytes + Bytes{0x00, 0x90, 60, 1}); // a following event
    // Marks both fields with values that the events below do not carry, so that an untouched field
    // can be told from one that was set.
    t.tempo = 123;
    std::strcpy(t.text, "old");
    decodeEvent(t);
    EXPECT_EQ(kind(), c.kind);
    EXPECT_EQ(t.readPos, c.readPos);
    EXPECT_EQ(t.tempo, c.tempo);
    EXPECT_STREQ(t.text, c.text);
    EXPECT_EQ(t.endOfTrackSeen, c.endOfTrack);
    EXPECT_TRUE(shown().empty());
}

// The stored text may be shorter than the data, but the position moves by the full length: 60
// characters leave 49 in the track and readPos at 63. A tempo is taken from three bytes, and
// 0x07A120 is 500000; with length 4 it is skipped. End of track stops after its length byte, even
// when that announces data.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetaTest,
    ::testing::Values(
        MetaCase{"SequenceNumber", metaBytes(0x00, {0, 7}), 0x00, 5, 123, "old", 0},
        MetaCase{"Text", metaBytes(0x01, smf::bytes("Hello")), 0x01, 8, 123, "Hello", 0},
        MetaCase{"TrackName", metaBytes(0x03, smf::bytes("Bass")), 0x03, 7, 123, "Bass", 0},
        MetaCase{"CuePoint", metaBytes(0x07, smf::bytes("Go")), 0x07, 5, 123, "Go", 0},
        MetaCase{"TextStopsAtZero", metaBytes(0x01, {'A', 'B', 0, 'C', 'D'}), 0x01, 8, 123, "AB",
                 0},
        MetaCase{"EmptyText", metaBytes(0x05, {}), 0x05, 3, 123, "", 0},
        MetaCase{"TextKeeps49Characters", metaBytes(0x02, repeated('x', 60)), 0x02, 3 + 60, 123,
                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0},
        MetaCase{"ChannelPrefix", metaBytes(0x20, {3}), 0x20, 4, 123, "old", 0},
        MetaCase{"EndOfTrack", metaBytes(0x2F, {}), 0x2F, 3, 123, "old", 1},
        MetaCase{"EndOfTrackReadsNoData", {0xFF, 0x2F, 0x01}, 0x2F, 3, 123, "old", 1},
        MetaCase{"Tempo", metaBytes(0x51, {0x07, 0xA1, 0x20}), 0x51, 6, 500000, "old", 0},
        MetaCase{"TempoOfLength4IsSkipped", metaBytes(0x51, {0x07, 0xA1, 0x20, 0}), 0x51, 7, 123,
                 "old", 0},
        MetaCase{"TimeSignature", metaBytes(0x58, {4, 2, 24, 8}), 0x58, 7, 123, "old", 0},
        MetaCase{"KeySignatureOfLength3IsSkipped", metaBytes(0x59, {0, 0, 0}), 0x59, 6, 123, "old",
                 0},
        MetaCase{"SequencerSpecific300Bytes", metaBytes(0x7F, Bytes(300, 0x90)), 0x7F, 4 + 300, 123,
                 "old", 0},
        MetaCase{"UnknownType", metaBytes(0x4B, {1, 2, 3}), 0x4B, 6, 123, "old", 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The skipped data is full of 0x90, so a skip that ended one byte early would show: 0x90, 0x00
// would be read as a delta time of 2048 in place of 0.
TEST_F(DecoderTest, TrackAfterSkippedMetaDecodesNormally) {
    over(metaBytes(0x7F, Bytes(300, 0x90)) + Bytes{0x00, 0x90, 60, 1});
    decodeEvent(t);
    EXPECT_EQ(readVarLen(t), 0u);
    decodeEvent(t);
    EXPECT_EQ(kind(), kKindChannel);
    EXPECT_EQ(t.data1, 60);
    EXPECT_EQ(t.readPos, t.chunkEnd);
}

// Types from 0x80 up are refused. The seven bytes end at 7 and the position goes to 9, so a loop
// that runs while readPos is below chunkEnd stops, and the note behind the bad type is not
// decoded.
TEST_F(DecoderTest, InvalidMetaTypeAbandonsTheTrack) {
    over({0xFF, 0x80, 0x00, 0x00, 0x90, 60, 1});
    decodeEvent(t);
    EXPECT_EQ(kind(), kKindSystem);
    EXPECT_EQ(t.readPos, t.chunkEnd + 2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid Meta Event Type"}));
}

// The length is 0xFFFFFFFF while the chunk ends at 10 of 30 bytes. The skip goes one byte past the
// chunk, to 11, and gives up; that byte still lies in the buffer, so there is no message.
TEST_F(DecoderTest, HugeSkipLengthStopsJustBeyondTheChunk) {
    over(Bytes{0xFF, 0x10, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3} + Bytes(20, 0), 20);
    decodeEvent(t);
    EXPECT_EQ(t.readPos, t.chunkEnd + 1);
    EXPECT_TRUE(shown().empty());
}

// The same length without spare bytes: the one byte read past the chunk is now also past the
// buffer, which brings the message, a single one despite the huge length.
TEST_F(DecoderTest, SkipRunningOffTheFileReportsTheEndOnce) {
    over({0xFF, 0x58, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
    decodeEvent(t);
    EXPECT_EQ(t.readPos, t.chunkEnd + 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid End of File"}));
}

TEST_F(DecoderTest, HugeTextLengthEndsTheTrackInsteadOfWrappingBack) {
    // readPos + length would wrap around to this very event.
    over({0x00, 0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x79, 'a', 'b'});
    // The length 0xFFFFFFF9 is chosen for this start. The text begins at 9, and 9 + 0xFFFFFFF9 is
    // 2 in 32 bits, so a plain sum would decode this event again without end.
    t.readPos = 2;
    decodeEvent(t);
    EXPECT_STREQ(t.text, "ab");
    EXPECT_GE(t.readPos, t.chunkEnd);
    EXPECT_TRUE(shown().empty()); // the text is taken from the buffer, not read
}

// The length says 16 and two bytes are left. The text ends with the buffer, but the position moves
// by the stated length to 19, well beyond the chunk's end at 5.
TEST_F(DecoderTest, TextAtTheEndOfTheBufferStopsThere) {
    over({0xFF, 0x01, 0x10, 'a', 'b'});
    decodeEvent(t);
    EXPECT_STREQ(t.text, "ab");
    EXPECT_EQ(t.readPos, 3u + 16u);
    EXPECT_TRUE(shown().empty());
}

struct SystemCase {
    const char* name;
    Bytes bytes;
    // Position after the event. Most cases have a further byte or more behind it, which shows that
    // the event stops in the right place.
    DWORD readPos;
    DWORD slack; // bytes after the chunk's end
};

class SystemTest : public DecoderTest, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(SystemTest, ReadsItsBytesAndStoresNothing) {
    const SystemCase& c = GetParam();
    over(c.bytes, c.slack);
    decodeEvent(t);
    EXPECT_EQ(kind(), kKindSystem);
    EXPECT_EQ(t.readPos, c.readPos);
    EXPECT_TRUE(shown().empty());
}

// "SysexWithoutF7" has six bytes and a slack of 2, so its chunk ends at 4 and reading stops at 5.
// 0xF7 at the start of an event takes nothing after it, while as the end of a system exclusive it
// is consumed with it. Of the others, song position takes two data bytes, quarter frame and song
// select one, tune request and real time none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemTest,
    ::testing::Values(
        SystemCase{"SysexUpToF7", {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x90}, 7, 0},
        // One byte beyond the chunk's end is read before stopping.
        SystemCase{"SysexWithoutF7", {0xF0, 0x01, 0x02, 0x03, 0x04, 0x05}, 5, 2},
        SystemCase{"EscapeReadsNothing", {0xF7, 0x02, 0x90, 0x40}, 1, 0},
        SystemCase{"QuarterFrame", {0xF1, 0x33, 0x90}, 2, 0},
        SystemCase{"SongPosition", {0xF2, 0x01, 0x02, 0x90}, 3, 0},
        SystemCase{"SongSelect", {0xF3, 0x01, 0x90}, 2, 0},
        SystemCase{"TuneRequest", {0xF6, 0x90}, 1, 0}, SystemCase{"RealTime", {0xFE, 0x90}, 1, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The bytes run out before an 0xF7 appears. The read at position 3 lies beyond chunk and buffer
// alike, so it reports the end once and leaves the position at 4, and the search does not go on
// from there.
TEST_F(DecoderTest, SysexRunningOffTheFileReportsOnce) {
    over({0xF0, 0x01, 0x02});
    decodeEvent(t);
    EXPECT_EQ(t.readPos, t.chunkEnd + 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid End of File"}));
}

} // namespace
