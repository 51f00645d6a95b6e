// What the benchmarks share: a song's bytes by name, the largest songs of
// the shared collection, a program folder for the window, and a presenter that answers every
// message box without showing it.
#pragma once

#include "platform/user/message_box.h"
#include "tests/song/smf_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchsongs {

struct Song {
    std::string name;
    smf::Bytes bytes;
};

// The `count` largest .mid files of the shared collection; none without it.
inline std::vector<Song> largestSharedSongs(std::size_t count) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(QUARN_SHARED_MIDI))
        for (const auto& entry : std::filesystem::directory_iterator(QUARN_SHARED_MIDI))
            if (entry.path().extension() == ".mid") files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::filesystem::file_size(a) > std::filesystem::file_size(b);
    });
    files.resize(std::min(files.size(), count));
    std::vector<Song> songs;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        songs.push_back(
            {path.filename().string(), smf::Bytes(std::istreambuf_iterator<char>(in), {})});
    }
    return songs;
}

// A program folder for the window benchmarks: the patch names and, when
// `songName` is not empty, the song.
inline void writeProgramFolder(const std::filesystem::path& dir, const std::string& songName = {},
                               const smf::Bytes& song = {}) {
    std::ofstream names(dir / "gmsnds.tab", std::ios::binary);
    for (int p = 0; p < 128; ++p)
        names << "Patch " << p << "\r\n";
    if (!songName.empty())
        std::ofstream(dir / songName, std::ios::binary)
            .write(reinterpret_cast<const char*>(song.data()),
                   static_cast<std::streamsize>(song.size()));
}

class SilentPresenter : public MessageBoxPresenter {
  public:
    int show(const MessageBoxRecord& box) override { return DefaultAnswer(box.flags); }
};

} // namespace benchsongs
