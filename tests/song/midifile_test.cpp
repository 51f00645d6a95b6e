// Reading a song file into memory, the byte reader, and the header check
// with its track table.
#include "song/byte_reader.h"
#include "song/midi_file.h"
#include "song/song_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace songtest;
using smf::Bytes;
using smf::Track;

namespace {

// Twelve bytes of track data: four each for note-on, note-off at tick 96 and the end event. With
// its chunk header that makes 20 bytes, which the offsets in the header tests build on.
Track noteTrack() {
    return Track().event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
}

class FileReadTest : public SongTest {};

// Opens of `path` by anyone while `action` runs, as inotify reports them.
template <class Action> int opensOf(const std::string& path, Action action) {
    // Non-blocking, because the loop below reads until the queue is empty. The read then fails
    // with -1 and ends the loop, where a blocking one would wait for an event that does not come.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    action();
    int opens = 0;
    // Events are read in place through a cast, so the buffer needs the alignment of the event
    // struct.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) ++opens;
            // Records vary in size: the fixed part is followed by len bytes of name, and the next
            // record starts after both.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    return opens;
}

TEST_F(FileReadTest, WhatCannotBeOpenedIsSilentAnEmptyFileSaysSo) {
    TempFile empty(Bytes{});
    const std::string fifo = (empty.dir() / "fifo.mid").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The expected messages cover all three calls made on a path, so the empty file has to be
    // reported exactly once between them.
    struct Case {
        std::string path;
        std::vector<std::string> shown;
    };
    // A FIFO without a writer is refused, not waited for.
    for (const Case& c :
         {Case{(empty.dir() / "missing.mid").string(), {}}, Case{empty.dir().string(), {}},
          Case{fifo, {}}, Case{empty.path(), {"ERROR|Filesize = 0"}}}) {
        SCOPED_TRACE(c.path);
        // The presenter collects boxes over the whole test, so each case starts from none.
        presenter.clear();
        const bool opens = c.path == empty.path();
        EXPECT_EQ(SongFile(c.path.c_str()).isOpen(), opens);
        // An empty file still counts as a successful buffer step with length 0. It is the full
        // load below that stops before reading a header.
        EXPECT_EQ(makeFileBuffer(SongFile(c.path.c_str())), opens ? 1 : 0);
        EXPECT_FALSE(loadSongFromFile(nullptr, c.path.c_str()).headerRead);
        EXPECT_EQ(songHeader->fileLength, 0u);
        EXPECT_EQ(shown(), c.shown);
    }
}

TEST_F(FileReadTest, ReadsWholeFileInPiecesIntoZeroFilledBuffer) {
    // An odd length, so the last piece of a read in even-sized blocks is a short one.
    Bytes data(100003);
    // The term i * 7 alone repeats every 256 bytes; i / 251 shifts it along. Byte 0 is 0 and byte
    // 256 is 1793 mod 256 = 1, so a piece stored one such block off does not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 7 + i / 251);
    TempFile file(data);
    SongFile song(file.path().c_str());
    EXPECT_EQ(song.length(), data.size());
    ASSERT_EQ(makeFileBuffer(song), 1);
    EXPECT_EQ(songHeader->fileLength, data.size());
    // Checked before the read: making the buffer zeroes it and points the byte reader at it, while
    // the contents come only with readSongFile.
    EXPECT_EQ(songHeader->fileBuffer[0], 0);
    EXPECT_EQ(readerBounds.data, songHeader->fileBuffer);
    EXPECT_EQ(readerBounds.length, data.size());
    EXPECT_EQ(readSongFile(song, songHeader->fileBuffer), data.size());
    EXPECT_EQ(Bytes(songHeader->fileBuffer, songHeader->fileBuffer + data.size()), data);
    EXPECT_TRUE(shown().empty());
}

TEST_F(FileReadTest, ReadsNeverMoreThanTheBufferWasMadeFor) {
    TempFile file(Bytes(1000, 0x11));
    SongFile song(file.path().c_str());
    ASSERT_EQ(makeFileBuffer(song), 1);
    // The stream is a temporary, closed at the end of this statement, so the 50000 extra bytes are
    // in the file before the read. The buffer was made for 1000, and reading to the new end would
    // write far past it.
    std::ofstream(file.path(), std::ios::app).write(std::string(50000, 'x').data(), 50000);
    EXPECT_EQ(readSongFile(song, songHeader->fileBuffer), 1000u);
    EXPECT_EQ(songHeader->fileBuffer[999], 0x11);
}

TEST_F(FileReadTest, FileShrunkSinceTheBufferWasMadeReadsWhatIsLeft) {
    TempFile file(Bytes(1000, 0x11));
    SongFile song(file.path().c_str());
    ASSERT_EQ(makeFileBuffer(song), 1);
    std::filesystem::resize_file(file.path(), 10);
    // The return value is the count really read, not the length measured earlier. Byte 10 is the
    // first one the file no longer supplies, and it keeps the zero from the fill.
    EXPECT_EQ(readSongFile(song, songHeader->fileBuffer), 10u);
    EXPECT_EQ(songHeader->fileBuffer[10], 0);
}

// The file measured is the file read: one open per load, so a file
// replaced or removed in between cannot mix two files.
TEST_F(FileReadTest, TheLoadOpensTheFileOnce) {
    TempFile file(smf::file(0, 96, {noteTrack()}));
    EXPECT_EQ(
        opensOf(file.path(), [&] { EXPECT_EQ(loadSongFile(nullptr, file.path().c_str()), 0); }), 1);
    SongFile song(file.path().c_str());
    ASSERT_EQ(makeFileBuffer(song), 1);
    // Removing the file takes away only its name; the descriptor held by the SongFile still
    // reaches the data. A read that opened the path again would find nothing.
    std::filesystem::remove(file.path());
    EXPECT_EQ(readSongFile(song, songHeader->fileBuffer), songHeader->fileLength);
}

TEST_F(FileReadTest, NoMemoryForTheFileBuffer) {
    TempFile file(Bytes(10, 1));
    SongFile song(file.path().c_str());
    // Armed only after the SongFile exists, so that the failure meets the file buffer. The
    // fixture's TearDown disarms whatever is left.
    GlobalFailNextAllocations(1);
    EXPECT_EQ(makeFileBuffer(song), 0);
    EXPECT_EQ(songHeader->fileBuffer, nullptr);
    // The bounds must not keep a length without a buffer, or the byte reader would take bytes from
    // a null pointer.
    EXPECT_EQ(readerBounds.length, 0u);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|No File-Buffer "}));
}

TEST_F(FileReadTest, LongPathsLoadAndAppearWholeInMessages) {
    TempFile base(Bytes{});
    std::filesystem::path dir = base.dir();
    // Each round adds a slash and 200 characters, so the directory ends at 4000 characters at
    // most. With the 15 of "/not a song.mid" the path stays under Linux's limit of 4096, and each
    // component under the usual 255.
    while (dir.native().size() < 3800)
        dir /= std::string(200, 'd');
    std::filesystem::create_directories(dir);
    std::string path = (dir / "not a song.mid").string();
    testsupport::writeFile(path, "just some text, long enough to be looked at");
    SongFileLoad load = loadSongFromFile(nullptr, path.c_str());
    // The two fields tell apart how far a load got: the header check did run here, and it rejected
    // the contents with -1.
    EXPECT_TRUE(load.headerRead);
    EXPECT_EQ(load.headerResult, -1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|" + path + "\n is Not a MIDI-File !"}));
}

// One search: the pattern is looked for from start on, and expected is the offset of the match
// from the beginning of the buffer, not from start, or -1.
struct FindCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    std::string buffer;
    const char* pattern;
    DWORD start;
    // Bounds where a match may begin, not where it ends, and is itself excluded. In "xxRIFFyy" the
    // match at 2 is missed with limit 2 and found with limit 3, although it runs on to offset 6.
    DWORD limit;
    LONG expected;
};

class FindInBufferTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindInBufferTest, FindsFirstWholeMatch) {
    const FindCase& c = GetParam();
    // An exactly sized heap block, so that a read past it is caught.
    std::vector<BYTE> buffer(c.buffer.begin(), c.buffer.end());
    // The buffer size goes in apart from the limit, since a limit of 100 over six bytes must still
    // stop at the sixth.
    EXPECT_EQ(
        findInBuffer(c.pattern, buffer.data(), static_cast<DWORD>(buffer.size()), c.start, c.limit),
        c.expected);
}

// In "RIRIFF" the first two letters match and the third does not; the search has to go on from
// offset 2, where the real match starts. "FirstOfTwo" starts at 1, inside the first match, and so
// gets the second one at 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindInBufferTest,
    ::testing::Values(FindCase{"AtStart", "RIFFxxxx", "RIFF", 0, 8, 0},
                      FindCase{"Inside", "xxRIFFyy", "RIFF", 0, 8, 2},
                      FindCase{"AfterPartialMatch", "RIRIFF", "RIFF", 0, 6, 2},
                      FindCase{"FirstOfTwo", "RIFFRIFF", "RIFF", 1, 8, 4},
                      FindCase{"StartPastIt", "xxRIFFyy", "RIFF", 3, 8, -1},
                      FindCase{"LimitAtIt", "xxRIFFyy", "RIFF", 0, 2, -1},
                      FindCase{"LimitJustPastIt", "xxRIFFyy", "RIFF", 0, 3, 2},
                      FindCase{"CutAtEnd", "abcRIF", "RIFF", 0, 6, -1},
                      FindCase{"LimitBeyondBuffer", "abcRIF", "RIFF", 0, 100, -1},
                      FindCase{"PatternLongerThanBuffer", "RIF", "RIFF", 0, 3, -1},
                      FindCase{"EmptyPattern", "abc", "", 0, 3, -1},
                      FindCase{"EmptyBuffer", "", "RIFF", 0, 0, -1}),
    [](const auto& test) { return std::string(test.param.name); });

// Runs the reader functions on a bare track record, without a file or a header check. Only the
// record's song pointer and read position are prepared; the bytes come from the reader bounds.
class ByteReaderTest : public SongTest {
  protected:
    void over(const Bytes& data) {
        // The bounds hold a pointer into these bytes and callers pass temporaries, so the copy has
        // to live in the fixture. The read position is left alone; a test that calls this twice
        // sets it itself.
        data_ = data;
        setReaderBounds(data_.data(), static_cast<DWORD>(data_.size()));
        t.song = songHeader;
    }
    Bytes data_;
    TrackRecord t{};
};

TEST_F(ByteReaderTest, ReadsBigEndianNumbers) {
    // Seven bytes for reads of 2, 4 and 1: the last read ends exactly at the end of the data,
    // which must not count as running past it.
    over({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE});
    EXPECT_EQ(readBE16(t), 0x1234);
    EXPECT_EQ(readBE32(t), 0x56789ABCu);
    EXPECT_EQ(readByte(t), 0xDE);
    EXPECT_EQ(t.readPos, 7u);
    EXPECT_TRUE(shown().empty());
}

TEST_F(ByteReaderTest, BeyondTheEndReportsOncePerLoadAndGivesZeros) {
    over({0x12, 0x34});
    t.readPos = 1;
    // One byte is left, 0x34, and it keeps its place as the highest byte; the three missing ones
    // count as 0. This read already raises the message, and the five bytes missed in all the later
    // reads add none.
    EXPECT_EQ(readBE32(t), 0x34000000u);
    EXPECT_EQ(t.readPos, 5u); // advances over every byte
    EXPECT_EQ(readByte(t), 0);
    EXPECT_EQ(readBE16(t), 0);
    EXPECT_EQ(t.readPos, 8u);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid End of File"}));

    over({0x12}); // a new load reports again
    t.readPos = 3;
    EXPECT_EQ(readByte(t), 0);
    EXPECT_EQ(shown().size(), 2u);
}

// Results of the header check, the messages it shows, and the fields it
// leaves, for files built in the test.
struct HeaderCase {
    const char* name;
    Bytes file;
    int answer; // to the damaged-track question, 0 when none is expected
    // The format, 0 or 1, for a sound file; -1 for a rejected one; -2 when tracks are damaged and
    // the user chose to go on.
    int result;
    std::vector<std::string> boxes;
    int trackCount; // -1: failed before the count was read
};

Bytes track0() {
    return smf::chunk("MTrk", noteTrack().data());
}
Bytes plain(std::uint16_t format = 0, std::uint16_t tracks = 1) {
    Bytes out = smf::header(format, tracks, 96);
    for (int i = 0; i < tracks; ++i)
        smf::append(out, track0());
    return out;
}
// The wrapper is 20 bytes long. Both of its sizes are written as 0, so a song found inside it was
// found without relying on them.
Bytes riff(const Bytes& inner) {
    return smf::bytes("RIFF") + smf::be(0, 4) + smf::bytes("RMIDdata") + smf::be(0, 4) + inner;
}
Bytes headerWith(std::uint32_t headerLength, std::uint16_t format, std::uint16_t tracks,
                 std::uint16_t division) {
    // The data is padded with zeros up to a declared length above 6, so that the length itself is
    // what gets rejected and not a chunk out of step with it.
    return smf::chunk("MThd", headerLength,
                      smf::be(format, 2) + smf::be(tracks, 2) + smf::be(division, 2) +
                          (headerLength > 6 ? Bytes(headerLength - 6, 0) : Bytes{}));
}
const std::string kDamaged2Of3 = "ERROR|Invalid Track Header !!!\n2 from 3 Tracks could be "
                                 "OK.\nSystem Crash is possible!\n\nPlay anyway ?|yesno";

// A missing third chunk makes the reader run past the end and adds the end-of-file message; a
// third chunk with a complete header but too long a length does not. Answering no leaves the
// declared count of 3 in the header, answering yes lowers it to the 2 usable tracks.
std::vector<HeaderCase> headerCases() {
    // The huge chunk's data starts at 22, and 22 + 0xFFFFFFF0 is 6 in 32 bits, back inside the
    // file, so the sum must not be used unchecked. In the truncated header the missing bytes read
    // as zeros, which gives format 0 with 0 tracks and hence the message for an empty track table.
    return {
        {"PlainFormat0", plain(0), 0, 0, {}, 1},
        {"PlainFormat1", plain(1, 3), 0, 1, {}, 3},
        {"RiffWithHeaderAt20", riff(plain(0)), 0, 0, {"Note|This is a RIFF-File !"}, 1},
        {"HeaderButNoRiff",
         smf::bytes("junk") + plain(0),
         0,
         -1,
         {"ERROR|song.mid\n is Not a MIDI-File !"},
         -1},
        {"RiffWithoutHeader",
         smf::bytes("RIFF") + Bytes(40, 1),
         0,
         -1,
         {"ERROR|This RIFF-File has no MIDI-File-Header !"},
         -1},
        {"HeaderOnlyBeforeRiff",
         smf::bytes("xxMThd") + Bytes(20, 0) + smf::bytes("RIFF"),
         0,
         -1,
         {"ERROR|This RIFF-File has no MIDI-File-Header !"},
         -1},
        {"HeaderLength8",
         headerWith(8, 0, 1, 96) + track0(),
         0,
         -1,
         {"ReadHeader|Invalid VOD-Header-Chunk Length"},
         -1},
        {"Format2", plain(2), 0, -1, {"ERROR|Cannot process Format 2"}, -1},
        {"NoTracks", smf::header(0, 0, 96) + track0(), 0, -1, {"ERROR|No Scan-Buffer "}, 0},
        {"DivisionZero",
         smf::header(0, 1, 0) + track0(),
         0,
         -1,
         {"ReadHeader|Invalid Division 0"},
         1},
        {"FirstChunkNotMTrk",
         smf::header(0, 1, 96) + smf::chunk("MTrx", noteTrack().data()),
         0,
         -1,
         {"ReadHeader|No Track(s) in Midi-File"},
         1},
        {"ThreeDeclaredTwoHeldAnswerNo",
         smf::header(1, 3, 96) + track0() + track0(),
         IDNO,
         -1,
         {"ERROR|Invalid End of File", kDamaged2Of3},
         3},
        {"ThreeDeclaredTwoHeldAnswerYes",
         smf::header(1, 3, 96) + track0() + track0(),
         IDYES,
         -2,
         {"ERROR|Invalid End of File", kDamaged2Of3},
         2},
        {"LaterChunkLongerThanFile",
         smf::header(1, 3, 96) + track0() + track0() + smf::chunk("MTrk", 100, noteTrack().data()),
         IDYES,
         -2,
         {kDamaged2Of3},
         2},
        {"HugeFirstChunkDoesNotWrapIntoTheFile",
         smf::header(1, 2, 96) + smf::chunk("MTrk", 0xFFFFFFF0, noteTrack().data()) + track0(),
         IDYES,
         -2,
         {"ERROR|Invalid End of File",
          "ERROR|Invalid Track Header !!!\n1 from 2 Tracks could be OK.\nSystem Crash is "
          "possible!\n\nPlay anyway ?|yesno"},
         1},
        {"TruncatedHeader",
         smf::bytes("MThd") + smf::be(6, 4) + Bytes{0},
         0,
         -1,
         {"ERROR|Invalid End of File", "ERROR|No Scan-Buffer "},
         0},
    };
}

// SongTest already brings the gtest base class, so only the parameter interface is added. The same
// fixture then serves the table of cases and the single tests below, which have no parameter.
class ReadHeaderTest : public SongTest, public ::testing::WithParamInterface<HeaderCase> {
  protected:
    int readHeaderOf(const Bytes& file) {
        // Outside the results -2 to 1 that the tests expect, so a failed allocation cannot pass
        // for a verdict on the header.
        if (!allocFileBuffer(static_cast<DWORD>(file.size()))) return -100;
        std::memcpy(songHeader->fileBuffer, file.data(), file.size());
        return ReadHeader("song.mid");
    }
};

TEST_P(ReadHeaderTest, ResultMessagesAndTrackCount) {
    const HeaderCase& c = GetParam();
    if (c.answer) presenter.scriptAnswer(c.answer);
    EXPECT_EQ(readHeaderOf(c.file), c.result);
    EXPECT_EQ(shown(), c.boxes);
    if (c.trackCount >= 0) {
        EXPECT_EQ(songHeader->trackCount, c.trackCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadHeaderTest, ::testing::ValuesIn(headerCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ReadHeaderTest, BuildsTrackTableWithInitialValues) {
    // The second chunk holds an event that breaks off after its status byte. The header check
    // still accepts the file, since it looks at chunks and not at the events in them.
    Bytes file = smf::header(1, 2, 480) + track0() + smf::chunk("MTrk", Bytes{0x00, 0xFF});
    ASSERT_EQ(readHeaderOf(file), 1);
    EXPECT_EQ(songHeader->format, 1);
    EXPECT_EQ(songHeader->division, 480);
    DWORD firstLength = static_cast<DWORD>(noteTrack().data().size());
    struct Chunk {
        // The first data begins after 14 bytes of file header and 8 of chunk header; the second
        // begins 12 + 8 bytes later, at 42.
        DWORD start, length;
    } expected[] = {{22, firstLength}, {22 + firstLength + 8, 2}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const TrackRecord& t = track(k);
        EXPECT_EQ(t.song, songHeader);
        EXPECT_EQ(t.chunkStart, expected[k].start);
        EXPECT_EQ(t.chunkLength, expected[k].length);
        EXPECT_EQ(t.chunkEnd, t.chunkStart + t.chunkLength);
        EXPECT_EQ(t.readPos, t.chunkStart);
        EXPECT_EQ(t.channel, 0);
        // Program numbers end at 127, so 0xFF cannot be mistaken for a patch the track has set.
        EXPECT_EQ(t.patch, 0xFF);
        EXPECT_EQ(t.volume, 126);
        EXPECT_EQ(t.pan, 64);
        // The bitwise or is 0 only if each of the fields is 0.
        EXPECT_EQ(t.channelChanges | t.patchChanges | t.volumeChanges | t.panChanges, 0);
        EXPECT_EQ(t.pendingDelta | t.trackTime | t.eventCount | t.tempo, 0u);
        EXPECT_EQ(t.text[0], 0);
    }
}

TEST_F(ReadHeaderTest, RiffHeaderIsFoundAfterTheSignature) {
    ASSERT_EQ(readHeaderOf(riff(plain(0))), 0);
    EXPECT_EQ(track(0).chunkStart, 20u + 22u);
}

TEST_F(ReadHeaderTest, MoreThan250TracksUsesTheFirst250) {
    Bytes file = smf::header(1, 300, 96);
    for (int i = 0; i < 300; ++i)
        smf::append(file, smf::chunk("MTrk", Track().event(0, {0xC0, BYTE(i % 128)}).data()));
    ASSERT_EQ(readHeaderOf(file), 1);
    EXPECT_EQ(shown(),
              (std::vector<std::string>{
                  "QUARN|This song has 300 tracks.\nAll tracks above 250 will be skipped."}));
    EXPECT_EQ(songHeader->trackCount, 250);
    // A chunk header, then a delta time and a two-byte program change. Track 249, the last one
    // kept, therefore starts at 22 + 249 * 11 = 2761.
    const DWORD chunkSize = 8 + 3;
    EXPECT_EQ(track(249).chunkStart, 22u + 249 * chunkSize);
}

TEST_F(ReadHeaderTest, FormatKeepsTheRejectedValue) {
    EXPECT_EQ(readHeaderOf(plain(7)), -1);
    EXPECT_EQ(songHeader->format, 7);
}

TEST_F(ReadHeaderTest, NoMemoryForTheTrackTable) {
    Bytes file = plain(0);
    ASSERT_TRUE(allocFileBuffer(static_cast<DWORD>(file.size())));
    std::memcpy(songHeader->fileBuffer, file.data(), file.size());
    // The file buffer is allocated by hand above, because with readHeaderOf the failure would hit
    // that buffer instead of the track table.
    GlobalFailNextAllocations(1);
    EXPECT_EQ(ReadHeader("song.mid"), -1);
    EXPECT_EQ(songHeader->trackTable, nullptr);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|No Scan-Buffer "}));
}

TEST_F(ReadHeaderTest, FirstChunkLongerThanTheFileEndsAtTheEndOfTheFile) {
    // The file has 34 bytes, so the 5000 declared are cut to the 12 present. A first chunk that is
    // too long is shortened without a question, unlike a later one.
    Bytes file = smf::header(0, 1, 96) + smf::chunk("MTrk", 5000, noteTrack().data());
    ASSERT_EQ(readHeaderOf(file), 0);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(track(0).chunkEnd, file.size());
    EXPECT_EQ(track(0).chunkLength, file.size() - 22);
}

TEST_F(ReadHeaderTest, ChunkStartingBeyondTheFileIsEmpty) {
    // "MTrk" is there but its length field is cut off.
    Bytes file = smf::header(0, 1, 96) + smf::bytes("MTrk") + Bytes{0, 0};
    ASSERT_EQ(readHeaderOf(file), 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ERROR|Invalid End of File"}));
    // The file ends at 20 but the data would start at 22. The end is set to the start and not to
    // the end of the file, as 20 - 22 would wrap to a huge unsigned length.
    EXPECT_EQ(track(0).chunkStart, 22u);
    EXPECT_EQ(track(0).chunkLength, 0u);
    EXPECT_EQ(track(0).chunkEnd, 22u);
}

} // namespace
