// Common ground of the song loading tests: a bound song record, a recording
// message presenter, and loading fixtures from bytes.
#pragma once

#include "platform/kernel/memory.h"
#include "platform/user/message_box.h"
#include "shared/records.h"
#include "song/smf_builder.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "support/events.h"
#include "support/files.h"
#include "support/presenters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace songtest {

using smf::operator+;
using testsupport::note;
using testsupport::tempoEvent;

constexpr UINT kWarnOk = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT kWarnYesno = MB_YESNO | MB_ICONEXCLAMATION;

// One message box as "title|text", with "|yesno" for the question and
// "|flags=N" or "|owner" for anything else than a warning with OK and no
// owner, so a wrong icon, button or owner shows in the comparison.
inline std::string describe(const MessageBoxRecord& box) {
    std::string s = box.title + "|" + box.text;
    if (box.flags == kWarnYesno)
        s += "|yesno";
    else if (box.flags != kWarnOk)
        s += "|flags=" + std::to_string(box.flags);
    if (box.owner) s += "|owner";
    return s;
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
    explicit TempFile(const smf::Bytes& bytes, const std::string& name = "song.mid")
        : dir_("quarn-song"), path_((dir_ / name).string()) {
        testsupport::writeFile(path_, bytes);
    }
    const std::string& path() const { return path_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

  private:
    testsupport::TempDir dir_;
    std::string path_;
};

} // namespace songtest
