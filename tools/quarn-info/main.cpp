// quarn-info SONG [--yes] [--summary | --lyrics | --lrc]: loads a song with the program's own
// loading steps and prints what the player sees in it: the messages shown,
// the header, the track table and the event list.
#include "platform/user/message_box.h"
#include "shared/records.h"
#include "shared/text_escape.h"
#include "song/event_list.h"
#include "song/song_file.h"
#include "song/song_header.h"
#include "song/track_name.h"
#include "tools/common/song_time.h"
#include "tools/quarn-info/lyrics_output.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: quarn-info SONG [--yes] [--summary | --lyrics | --lrc]\n";
constexpr const char* kHelp =
    "Loads SONG as the player does and prints, one item per line:\n"
    "  message <title>|<text>   every message box shown, in order\n"
    "  header ...               the header check's result and fields\n"
    "  track <k> ...            each track after decoding\n"
    "  song ... / song none     the event list summary\n"
    "  summary seconds=<s> name=\"<text>\"   with --summary: the duration from\n"
    "                           the tempo map and the first track-name text\n"
    "  event <time> <status> <data1> <data2> <track>   each entry\n"
    "\n"
    "  --yes      answer Yes to the damaged-track question (default No)\n"
    "  --summary  print only the message, header and song lines\n"
    "  --lyrics   print only the lyrics: every source (the chosen one marked *),\n"
    "             the encoding, the @ headers, each line with its time and each\n"
    "             syllable with its tick, time and microseconds\n"
    "  --lrc      print only the lyrics as an LRC file with word times\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when the song loaded with an event list, 1 otherwise,\n"
    "2 on a usage error.\n";

// Output collected in one buffer and written in large pieces.
class Output {
  public:
    // Writes what is still buffered, so main can return without a flush of its own.
    ~Output() { flush(); }
    Output& operator<<(std::string_view text) {
        // The flush comes before the append, so a text is never split. One longer than kLimit goes
        // whole into the emptied buffer, which then grows past the limit until the next flush.
        if (buffer_.size() + text.size() > kLimit) flush();
        buffer_.append(text);
        return *this;
    }
    Output& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <class Int> Output& number(Int value) {
        // A 64-bit integer needs at most 20 characters with its sign, so the conversion cannot run
        // out of room and its error code is not looked at. No terminator is written; the length
        // comes from result.ptr.
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    Output& hex2(unsigned value) {
        static constexpr char kHex[] = "0123456789abcdef";
        // Only the low eight bits count, and there are always two digits: 0x90 gives "90" and 5
        // gives "05".
        return *this << kHex[(value >> 4) & 0xF] << kHex[value & 0xF];
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }

  private:
    static constexpr std::size_t kLimit = 1 << 16;
    std::string buffer_;
};

// Records every message box; answers the damaged-track question as told.
class InfoPresenter : public MessageBoxPresenter {
  public:
    explicit InfoPresenter(bool yes) : yes_(yes) {}
    // The box is stored before it is answered, so boxes() keeps the order of the calls. The mask
    // is needed because flags also carries the icon and the default button. A box with only an OK
    // button gets IDOK; with --yes every other kind gets IDYES, without it the box's own default.
    int show(const MessageBoxRecord& box) override {
        boxes_.push_back(box);
        if ((box.flags & MB_TYPEMASK) == MB_OK) return IDOK;
        return yes_ ? IDYES : DefaultAnswer(box.flags);
    }
    const std::vector<MessageBoxRecord>& boxes() const { return boxes_; }

  private:
    bool yes_;
    std::vector<MessageBoxRecord> boxes_;
};

void printMessage(Output& out, const MessageBoxRecord& box) {
    out << "message " << box.title << '|';
    // A line feed in the text is printed as a backslash and an n, so that a message of several
    // lines still takes one line of output.
    for (char c : box.text) {
        if (c == '\n')
            out << "\\n";
        else
            out << c;
    }
    out << '\n';
}

void printHeader(Output& out, int result, const SongHeader& song) {
    out << "header result=";
    out.number(result) << " format=";
    out.number(song.format) << " tracks=";
    out.number(song.trackCount) << " division=";
    out.number(song.division) << " length=";
    out.number(song.fileLength) << '\n';
}

// The size is passed on as given, so no terminator is looked for here.
void printText(Output& out, const char* text, std::size_t size) {
    std::string escaped;
    appendEscapedText(escaped, text, size);
    out << escaped;
}

// Beats as the track list shows them: the first track always, the others
// only when their time is not 0.
DWORD beatsOf(const TrackRecord& track, int k, WORD division) {
    // Any track but the first with time 0 keeps its stored beats. Otherwise a started beat counts
    // as a whole one: with division 480, time 1920 gives 1920 / 480 + 1 = 5, and a first track of
    // time 0 gives 1. This path needs a division other than 0.
    if (k != 0 && track.trackTime == 0) return track.beats;
    return track.trackTime / division + 1;
}

void printTracks(Output& out, const SongHeader& song) {
    for (int k = 0; k < song.trackCount; ++k) {
        const TrackRecord& t = song.trackTable[k];
        out << "track ";
        out.number(k) << " start=";
        out.number(t.chunkStart) << " length=";
        out.number(t.chunkLength) << " channel=";
        out.number(t.channel) << " patch=";
        out.number(t.patch) << " volume=";
        out.number(t.volume) << " pan=";
        out.number(t.pan) << " channelChanges=";
        out.number(t.channelChanges) << " patchChanges=";
        out.number(t.patchChanges) << " volumeChanges=";
        out.number(t.volumeChanges) << " panChanges=";
        out.number(t.panChanges) << " time=";
        out.number(t.trackTime) << " beats=";
        out.number(beatsOf(t, k, song.division)) << " events=";
        out.number(t.eventCount) << " tempo=";
        out.number(t.tempo) << " eot=";
        out.number(t.endOfTrackSeen) << " text=\"";
        // The size of the whole field is given, not the length up to a terminator.
        printText(out, t.text, sizeof t.text);
        out << "\"\n";
    }
}

void printSong(Output& out, const SongHeader& song, bool withEvents) {
    // Must come before the count below, which has a meaning only when there is a list.
    if (!song.eventList) {
        out << "song none\n";
        return;
    }
    // lastEventIndex is the index of the last entry, not a count: 99 means 100 entries.
    DWORD entries = song.lastEventIndex + 1;
    out << "song events=";
    out.number(entries) << " length=";
    out.number(song.songLength) << " tempoEvents=";
    out.number(song.tempoEventCount) << " tempo=";
    // The tempo is a global set apart from the header, so it belongs to the song loaded last.
    out.number(songInitialTempo) << '\n';
    if (!withEvents) return;
    for (DWORD i = 0; i < entries; ++i) {
        const SeqEvent& e = song.eventList[i];
        out << "event ";
        out.number(e.time) << ' ';
        out.hex2(e.status) << ' ';
        out.number(e.data1) << ' ';
        out.number(e.data2) << ' ';
        out.number(e.track) << '\n';
    }
}

int usageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool yes = false;
    bool summary = false;
    bool lyricsOnly = false;
    bool lrc = false;
    bool optionsEnd = false;
    // Arguments that are not options are collected here and counted after the loop, so options may
    // stand before or after the song.
    std::vector<const char*> songs;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" or an empty argument counts as a song name, and so does everything after
        // "--". That is how a file whose name starts with a dash is given: quarn-info --
        // -demo.mid.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            songs.push_back(argv[i]);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("quarn-info %s\n", QUARN_VERSION);
            return 0;
        } else if (arg == "--yes") {
            yes = true;
        } else if (arg == "--summary") {
            summary = true;
        } else if (arg == "--lyrics") {
            lyricsOnly = true;
        } else if (arg == "--lrc") {
            lrc = true;
        } else {
            std::fprintf(stderr, "quarn-info: unknown option %s\n", argv[i]);
            return usageError();
        }
    }
    // The three output choices add up as 0 or 1 each, so a sum above 1 means that two of them were
    // given together. --yes is left out of the sum because it goes with any of them.
    if (songs.size() != 1 || summary + lyricsOnly + lrc > 1) return usageError();

    // The presenter is a local object, so the previous one is put back right after the load and no
    // later box can reach it. Its recorded boxes stay readable until main returns.
    InfoPresenter presenter(yes);
    MessageBoxPresenter* previous = SetMessageBoxPresenter(&presenter);
    SongFileLoad load = loadSongFromFile(nullptr, songs[0]);
    SetMessageBoxPresenter(previous);

    // Bound only after the load, so that it refers to the header that the load left in place.
    const SongHeader& song = *songHeader;
    if (lyricsOnly || lrc) {
        // Only the lyrics on stdout, so that the output is the file itself.
        for (const MessageBoxRecord& box : presenter.boxes())
            std::fprintf(stderr, "quarn-info: %s: %s\n", box.title.c_str(), box.text.c_str());
        if (!song.eventList) {
            std::fprintf(stderr, "quarn-info: no song loaded from %s\n", songs[0]);
            return 1;
        }
        // A song that loads but has no lyrics is no error: --lrc then writes nothing, --lyrics
        // still ends with "lyrics none", and the status is 0.
        const std::string text = lrc ? info::lrcText() : info::lyricsReport();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    Output out;
    for (const MessageBoxRecord& box : presenter.boxes())
        printMessage(out, box);
    // A header result of -1 still gets its header line, but the track table is left out. When no
    // header was read, both are skipped and the song line below is still printed.
    if (load.headerRead) {
        printHeader(out, load.headerResult, song);
        if (load.headerResult != -1 && !summary) printTracks(out, song);
    }
    printSong(out, song, !summary);
    if (summary && song.eventList) {
        // songMs counts milliseconds, so 83456 is printed as 83.456.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f",
                      static_cast<double>(tools::songMs(song, songInitialTempo)) / 1000.0);
        out << "summary seconds=" << seconds << " name=\"";
        std::string name = firstTrackName(song);
        printText(out, name.c_str(), name.size());
        out << "\"\n";
    }
    // The load itself says nothing of a file it cannot read; the tool does,
    // on stderr, so that the output format stays as it is.
    if (!load.headerRead && presenter.boxes().empty())
        std::fprintf(stderr, "quarn-info: cannot read %s (missing, unreadable or empty)\n",
                     songs[0]);
    // The status depends on the event list alone: messages shown during the load do not change it.
    return song.eventList ? 0 : 1;
}
