// Fuzzes the song load: any bytes go through the header check, the track
// table and the event list build. Besides the sanitizers' findings, a load
// that leaves inconsistent records stops the run.
#include "platform/user/message_box.h"
#include "shared/records.h"
#include "song/song_file.h"
#include "song/song_header.h"

#include <cstddef>
#include <cstdint>

namespace {

// Shows nothing; answers the damaged-track question as the input says.
class SilentPresenter : public MessageBoxPresenter {
  public:
    int answer = IDNO;
    int show(const MessageBoxRecord& box) override {
        return (box.flags & MB_TYPEMASK) == MB_OK ? IDOK : answer;
    }
};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkSong(const SongHeader& song) {
    if (!song.eventList) return;
    check(song.trackTable && song.trackCount > 0 && song.trackCount <= kMaxTracks);
    for (std::uint32_t i = 0; i <= song.lastEventIndex; ++i) {
        const SeqEvent& e = song.eventList[i];
        check(e.status >= 0x80 && e.track < song.trackCount);
        check(e.status != 0xFF || e.track == 0);
    }
    check(song.songLength == song.eventList[song.lastEventIndex].time);
    check(song.tempoEventCount >= 0);
    for (int k = 0; k < song.trackCount; ++k) {
        const TrackRecord& t = song.trackTable[k];
        check(t.readPos >= t.chunkEnd);
        check(t.chunkEnd == t.chunkStart + t.chunkLength);
        check(t.chunkEnd <= song.fileLength || t.chunkLength == 0);
        check(t.trackTime <= song.songLength);
        check(t.channelChanges >= 0 && t.patchChanges >= 0 && t.volumeChanges >= 0 &&
              t.panChanges >= 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPresenter presenter;
    static bool installed = (SetMessageBoxPresenter(&presenter), true);
    (void)installed;
    presenter.answer = (size & 1) ? IDYES : IDNO;
    loadSongFromImage(nullptr, data, size, "fuzz.mid");
    checkSong(*songHeader);
    return 0;
}
