// Common ground of the song loading tests: a bound song record, a recording
// message presenter, and loading fixtures from bytes.
#pragma once

#include "platform/kernel/memory.h"
#include "platform/user/message_box.h"
#include "shared/records.h"
#include "smf_builder.h"
#include "song/song_file.h"
#include "song/song_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Event list entries compare and print field by field (found by lookup
// in the namespace of SeqEvent).
inline bool operator==(const SeqEvent& a, const SeqEvent& b) {
    return a.time == b.time && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 &&
           a.track == b.track;
}
inline void PrintTo(const SeqEvent& e, std::ostream* os) {
    *os << "{" << e.time << ", 0x" << std::hex << int{e.status} << std::dec << ", " << int{e.data1}
        << ", " << int{e.data2} << ", trk " << int{e.track} << "}";
}
namespace songtest {

using smf::operator+;

constexpr UINT WARN_OK = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT WARN_YESNO = MB_YESNO | MB_ICONEXCLAMATION;

// One message box as "title|text", with "|yesno" for the question and
// "|flags=N" or "|owner" for anything else than a warning with OK and no
// owner, so a wrong icon, button or owner shows in the comparison.
inline std::string describe(const MessageBoxRecord& box) {
    std::string s = box.title + "|" + box.text;
    if (box.flags == WARN_YESNO)
        s += "|yesno";
    else if (box.flags != WARN_OK)
        s += "|flags=" + std::to_string(box.flags);
    if (box.owner) s += "|owner";
    return s;
}

inline SeqEvent ev(std::uint32_t time, BYTE status, BYTE d1, BYTE d2, BYTE track = 0) {
    return SeqEvent{time, status, d1, d2, track};
}
inline SeqEvent tempoEv(std::uint32_t time, int bpm) {
    return SeqEvent{time, 0xFF, static_cast<BYTE>(bpm & 0xFF), static_cast<BYTE>(bpm >> 8), 0};
}

class SongTest : public ::testing::Test {
  protected:
    void SetUp() override { bindSongHeader(); }
    void TearDown() override { GlobalFailNextAllocations(0); }

    SongFileLoad load(const smf::Bytes& bytes, const char* name = "song.mid") {
        return loadSongFromImage(nullptr, bytes.data(), bytes.size(), name);
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& box : presenter.boxes())
            out.push_back(describe(box));
        return out;
    }
    std::vector<SeqEvent> events() const {
        if (!songHeader->eventList) return {};
        return {songHeader->eventList, songHeader->eventList + songHeader->lastEventIndex + 1};
    }
    const TrackRecord& track(int k) const { return songHeader->trackTable[k]; }

    RecordingPresenter presenter;
};

// A file in a fresh temporary directory, removed with the object.
class TempFile {
  public:
    explicit TempFile(const smf::Bytes& bytes, const std::string& name = "song.mid") {
        char pattern[] = "/tmp/quarn-song-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = (dir_ / name).string();
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove_all(dir_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    std::string path_;
};

} // namespace songtest
