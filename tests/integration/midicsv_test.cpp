// Every song of the shared collection: our event list against what midicsv
// reads from the same file, merged the same way (time, then track, then file
// order). The differences allowed are those of our player: only channel
// messages and the first track's tempo changes are kept, a tempo equal to the
// one before is dropped, and tracks beyond the 250th are skipped.
#include "platform/user/message_box.h"
#include "shared/records.h"
#include "song/event_list.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "support/presenters.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::uint32_t time;
    int status, data1, data2, track;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{t=" << e.time << " st=" << std::hex << e.status << std::dec << " " << e.data1 << " "
        << e.data2 << " trk=" << e.track << "}";
}

// What midicsv reads: the channel messages of all tracks and the tempo
// changes of the first track (status 0xFF, data1 = microseconds per quarter),
// track by track in file order; and the track count.
struct CsvSong {
    std::vector<Entry> events;
    int tracks = 0;
};

int channelStatus(const std::string& type) {
    static const std::pair<const char*, int> TYPES[] = {
        {"Note_off_c", 0x80},  {"Note_on_c", 0x90}, {"Poly_aftertouch_c", 0xA0},
        {"Control_c", 0xB0},   {"Program_c", 0xC0}, {"Channel_aftertouch_c", 0xD0},
        {"Pitch_bend_c", 0xE0}};
    for (const auto& [name, status] : TYPES)
        if (type == name) return status;
    return 0;
}

CsvSong readWithMidicsv(const std::string& path) {
    CsvSong song;
    for (const std::string& line :
         testsupport::splitLines(testsupport::runTool("midicsv '" + path + "'").out)) {
        std::istringstream in(line);
        std::string field[3];
        for (std::string& f : field) {
            std::getline(in, f, ',');
            f.erase(0, f.find_first_not_of(' '));
        }
        int trackNumber = std::atoi(field[0].c_str());
        auto time = static_cast<std::uint32_t>(std::strtoul(field[1].c_str(), nullptr, 10));
        std::vector<long> args;
        for (std::string f; std::getline(in, f, ',');)
            args.push_back(std::strtol(f.c_str(), nullptr, 10));
        const std::string& type = field[2];
        int track = trackNumber - 1;
        if (type == "Header" && args.size() >= 2) song.tracks = static_cast<int>(args[1]);
        if (type == "Tempo" && track == 0 && !args.empty())
            song.events.push_back({time, 0xFF, static_cast<int>(args[0]), 0, 0});
        int status = channelStatus(type);
        if (!status || args.empty()) continue;
        Entry e{time, status + static_cast<int>(args[0]), 0, 0, track};
        if (status == 0xE0) { // midicsv gives the 14-bit bend value
            e.data1 = static_cast<int>(args[1] & 0x7F);
            e.data2 = static_cast<int>(args[1] >> 7);
        } else {
            e.data1 = static_cast<int>(args[1]);
            e.data2 = args.size() > 2 ? static_cast<int>(args[2]) : 0;
        }
        song.events.push_back(e);
    }
    return song;
}

int bpmOf(long usPerQuarter) {
    return static_cast<int>(
        (60000000u / static_cast<unsigned>(usPerQuarter ? usPerQuarter : 500000)) & 0xFFFF);
}

// The list our player should build from what midicsv read.
std::vector<Entry> expectedList(const CsvSong& csv, int trackCount) {
    std::vector<Entry> list;
    int last = 0;
    for (const Entry& e : csv.events) {
        if (e.track >= trackCount) continue;
        if (e.status != 0xFF) {
            list.push_back(e);
            continue;
        }
        int bpm = bpmOf(e.data1);
        if (bpm == last) continue;
        list.push_back({e.time, 0xFF, bpm & 0xFF, bpm >> 8, 0});
        last = bpm;
    }
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time < b.time : a.track < b.track;
    });
    return list;
}

int initialTempo(const CsvSong& csv) {
    for (const Entry& e : csv.events)
        if (e.status == 0xFF) return bpmOf(e.data1);
    return 120;
}

// The real songs beside the checkout; one empty entry (a skipped case) when
// the folder is not there, as in a plain clone of the project.
std::vector<std::string> songFiles() {
    std::vector<std::string> files;
    std::error_code error;
    if (!std::filesystem::is_directory(QUARN_SHARED_MIDI, error)) return {""};
    for (const auto& entry : std::filesystem::directory_iterator(QUARN_SHARED_MIDI)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".mid" || ext == ".kar" || ext == ".mi0" || ext == ".rmi")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class MidicsvTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MidicsvTest, EventListMatchesMidicsv) {
    ASSERT_EQ(testsupport::runTool("command -v midicsv").status, 0)
        << "midicsv is needed (Debian package midicsv)";
    const std::string& path = GetParam();
    if (path.empty())
        GTEST_SKIP() << QUARN_SHARED_MIDI << " is not there: no real songs to compare";
    RecordingPresenter presenter;
    SongFileLoad load = loadSongFromFile(nullptr, path.c_str());
    ASSERT_TRUE(load.headerRead);
    ASSERT_NE(load.headerResult, -1);
    for (const auto& box : presenter.boxes())
        ADD_FAILURE() << "message " << box.title << "|" << box.text;
    ASSERT_NE(songHeader->eventList, nullptr);

    CsvSong csv = readWithMidicsv(path);
    ASSERT_GT(csv.tracks, 0) << "midicsv read nothing";
    EXPECT_EQ(songHeader->trackCount, std::min(csv.tracks, kMaxTracks));

    std::vector<Entry> ours;
    for (std::uint32_t i = 0; i <= songHeader->lastEventIndex; ++i) {
        const SeqEvent& e = songHeader->eventList[i];
        ours.push_back({e.time, e.status, e.data1, e.data2, e.track});
    }
    std::vector<Entry> expected = expectedList(csv, songHeader->trackCount);
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(ours[i], expected[i]) << "entry " << i;

    auto tempos = std::count_if(expected.begin(), expected.end(),
                                [](const Entry& e) { return e.status == 0xFF; });
    EXPECT_EQ(songHeader->tempoEventCount, tempos);
    EXPECT_EQ(songHeader->songLength, expected.back().time);
    EXPECT_EQ(songInitialTempo, initialTempo(csv));
}

INSTANTIATE_TEST_SUITE_P(SharedSongs, MidicsvTest, ::testing::ValuesIn(songFiles()),
                         [](const auto& test) {
                             if (test.param.empty()) return std::string("NoSharedSongs");
                             std::string name =
                                 std::filesystem::path(test.param).filename().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
