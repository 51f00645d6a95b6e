/*
 * Builds the two texts that main.cpp prints for a song's lyrics, a readable report and an LRC
 * file, from the model that lyrics::songLyrics() returns. Both walks go from one shown line to the
 * next, and take a line's syllables as the run of line.count entries that starts at line.first in
 * one shared syllable list. Raw song text passes through oneLine before it reaches the output,
 * which is line based.
 */
#include "tools/quarn-info/lyrics_output.h"

#include "song/lyric_text.h"
#include "song/lyrics.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace info {
namespace {

// "m:ss.mmm" for the report.
std::string reportTime(std::uint64_t us) {
    // Times are cut, not rounded: 83456789 us is 83456 ms and gives "1:23.456". Even the largest
    // 64-bit input needs only 12 digits of minutes, so 40 bytes are enough.
    char text[40];
    const std::uint64_t ms = us / 1000;
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

// "mm:ss.xx" for LRC (minutes beyond 99 written in full).
std::string lrcTime(std::uint64_t us) {
    char text[40];
    // Hundredths are cut, so a written time is never later than the real one: 83456789 us is 8345
    // hundredths and gives "01:23.45".
    const std::uint64_t cs = us / 10000;
    std::snprintf(
        text, sizeof text, "%02llu:%02llu.%02llu", static_cast<unsigned long long>(cs / 6000),
        static_cast<unsigned long long>(cs / 100 % 60), static_cast<unsigned long long>(cs % 100));
    return text;
}

const char* fromName(lyrics::EncodingFrom from) {
    switch (from) {
    case lyrics::EncodingFrom::utf8:
        return "valid UTF-8";
    case lyrics::EncodingFrom::user:
        return "chosen";
    case lyrics::EncodingFrom::detected:
        return "detected";
    case lyrics::EncodingFrom::fallback:
        return "not recognised";
    }
    return "";
}

// A text for one line of output: a break or a control character inside it
// shows as a blank.
std::string oneLine(std::string_view raw) {
    // The control filter runs last, so it also sees the characters that shownText yields.
    return lyrics::withoutControls(lyrics::shownText(raw));
}

} // namespace

std::string lyricsReport() {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    std::string out;
    for (std::size_t i = 0; i < m.sources.size(); ++i)
        out += std::string("source ") + (i == m.chosen ? "* " : "  ") +
               lyrics::sourceName(m.sources[i]) + '\n';
    // The sources are already in the text here, so a song without usable lyrics still shows where
    // they were looked for.
    if (m.empty()) return out + "lyrics none\n";
    const lyrics::SongEncoding& encoding = lyrics::songEncoding();
    out += "encoding " + encoding.name + " (" + fromName(encoding.from) + ")\n";
    for (const lyrics::Header& h : m.headers)
        out += std::string("header @") + h.tag + ' ' + oneLine(h.raw) + '\n';
    for (std::size_t l = m.shownFrom(0); l < m.lines.size(); l = m.shownFrom(l + 1)) {
        const lyrics::Line& line = m.lines[l];
        // A line takes its time from its first syllable, so a shown line must own at least one.
        out += "line " + reportTime(m.syllables[line.first].us) +
               (line.paragraph ? " paragraph " : " ") + oneLine(m.lineRaw(l)) + '\n';
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            const lyrics::Syllable& s = m.syllables[i];
            out += "  syllable " + std::to_string(s.tick) + ' ' + reportTime(s.us) + ' ' +
                   std::to_string(s.us) + " \"" + oneLine(s.text) + "\"\n";
        }
    }
    return out;
}

std::string lrcText() {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    if (m.empty()) return {};
    std::string out;
    int titles = 0;
    for (const lyrics::Header& h : m.headers) {
        // The first T header becomes the title and the second the artist; a third or later one is
        // dropped, as are headers with other tags.
        if (h.tag != 'T' || titles == 2) continue;
        out += (titles++ == 0 ? "[ti:" : "[ar:") + oneLine(h.raw) + "]\n";
    }
    out += "[re:quarn-info]\n";
    for (std::size_t l = m.shownFrom(0); l < m.lines.size(); l = m.shownFrom(l + 1)) {
        const lyrics::Line& line = m.lines[l];
        if (line.paragraph) out += '\n';
        out += '[' + lrcTime(m.syllables[line.first].us) + ']';
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            const lyrics::Syllable& s = m.syllables[i];
            // A line with two syllables comes out as "[01:23.45]<01:23.45>Hel<01:23.90>lo".
            out += '<' + lrcTime(s.us) + '>' + oneLine(s.text);
        }
        out += '\n';
    }
    return out;
}

} // namespace info
