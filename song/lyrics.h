// The lyric model of the loaded song: built at load beside the event list,
// from the texts the same decoder meets (lyric events FF 05 and text events
// FF 01 of every track) and the tempo events of all tracks. Each syllable
// keeps its tick, its exact time in microseconds and its raw bytes; the
// text is decoded only when shown (song/lyric_text.h).
#pragma once

#include "shared/records.h"
#include "song/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lyrics {

// What stands between a syllable and the one before it.
enum class Break : std::uint8_t { none, line, paragraph };

enum class SourceKind : std::uint8_t { lyricEvents, textEvents, softKaraoke };

// One track's texts of one kind, a source the lyrics can be taken from.
struct Source {
    WORD track = 0;
    SourceKind kind = SourceKind::lyricEvents;
    DWORD events = 0; // texts of that kind in the track (headers not counted)
};

struct Syllable {
    DWORD tick = 0;
    std::uint64_t us = 0; // from the song's tempo map, exact (rounded down)
    Break before = Break::none;
    std::string raw;  // the event's bytes as in the file
    std::string text; // the bytes shown: break marks and a BOM taken out
};

struct Line {
    std::size_t first = 0; // index of its first syllable
    std::size_t count = 0;
    bool paragraph = false; // starts a new paragraph (a new page)
    bool blank = false;     // blanks only: not shown
};

// A soft-karaoke header text: `tag` the letter after '@' (T title and
// author, I information, L language, V version, K the file kind).
struct Header {
    char tag = 0;
    std::string raw; // the text after the tag
};

struct Lyrics {
    std::vector<Source> sources; // every candidate, in track order
    std::size_t chosen = 0;      // index in sources; meaningless when empty
    bool softKaraoke = false;    // the file has an @K header
    std::vector<Header> headers;
    std::vector<Syllable> syllables; // of the chosen source, by tick
    std::vector<Line> lines;
    std::string songPath;          // the name the song was loaded under
    std::uint64_t contentHash = 0; // of the file's bytes, when its texts need it
    unsigned generation = 0;       // changes with every load and source choice

    bool empty() const { return syllables.empty(); }
    // Syllables due at or before `tick`: those already sung there.
    std::size_t sungAt(DWORD tick) const;
    // The line holding syllable `index` (the last line for the end).
    std::size_t lineOf(std::size_t index) const;
    // The raw bytes of a line, syllable after syllable.
    std::string lineRaw(std::size_t line) const;
    // The shown line (not blanks only) from `line` on; lines.size() when
    // there is none.
    std::size_t shownFrom(std::size_t line) const;
    // The line being sung when `sung` syllables are sung: that of the last
    // one sung (the first before any), or the next shown one.
    std::size_t currentLine(std::size_t sung) const;
};

// The lyrics of the song loaded last (empty before the first load and after
// a load that built no event list).
const Lyrics& songLyrics();

// Takes the lyrics from sources[index] instead; false when there is none.
bool chooseSource(std::size_t index);

// A short name of a source: "Track 2: lyric events (120)".
std::string sourceName(const Source& source);

// Microseconds from the song's start to `tick` through the tempo events of
// all tracks (500000 per quarter before the first), exact, rounded down.
std::uint64_t microsecondsAt(DWORD tick);

// The syllables already sung at the position the engine has reached: those
// up to the time of the last event it played (none before the first).
std::size_t sungNow(const SongHeader& song);

// The loaded song's title, as UTF-8: its first @T header, else its first
// track name, else the file's name. Empty with no song.
std::string songTitle();

// Steps of the load, called by the song load and the event list build.
// The name the song is loaded under.
void setLoadedSongName(const char* name);
// Starts a new collection (also when the build starts again).
void beginCollect();
// The meta event of kind 0x01, 0x05 or 0x51 that starts at `eventStart` of
// `in`'s buffer, in track `track` (whose chunk ends at `chunkEnd`) at `tick`.
void collect(const ByteCursor& in, DWORD eventStart, DWORD chunkEnd, WORD track, DWORD tick);
// The build is complete: sorts the texts, chooses the source, times it.
void finishCollect(const SongHeader& song);

// The event kinds collect() wants, tested inline by the builder.
inline bool collects(BYTE kind) {
    return kind == 0x01 || kind == 0x05 || kind == 0x51;
}

} // namespace lyrics
