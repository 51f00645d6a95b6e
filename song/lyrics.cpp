#include "song/lyrics.h"

#include "song/lyric_text.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace lyrics {
namespace {

constexpr BYTE kText = 0x01;
constexpr BYTE kLyric = 0x05;
constexpr BYTE kTempo = 0x51;
constexpr DWORD kDefaultQuarterUs = 500000;
// Text events look like syllables when there are at least this many, on
// this many ticks, and nearly all of them are short.
constexpr std::size_t kSyllableTextsMin = 4;
constexpr std::size_t kSyllableLengthMax = 32;

struct RawText {
    WORD track;
    BYTE type;
    DWORD tick;
    DWORD order; // in the order the decoder met them
    std::string bytes;
};

struct TempoPoint {
    DWORD tick;
    WORD track;
    DWORD order;
    DWORD quarterUs;
};

// From `tick` on, `quarterUs` per quarter; `start` is the time at `tick` in
// microseconds times the division, so that no step rounds.
// Wide enough for any sum of ticks times microseconds per quarter.
__extension__ typedef unsigned __int128 Wide;

struct TempoSegment {
    DWORD tick;
    DWORD quarterUs;
    Wide start;
};

struct State {
    Lyrics model;
    std::vector<RawText> texts;
    std::vector<TempoPoint> tempi;
    std::vector<TempoSegment> map;
    WORD division = 0;
    DWORD order = 0;
};

State& state() {
    static State s;
    return s;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isHeader(const RawText& t) {
    return t.type == kText && startsWith(t.bytes, "@");
}

Break markOf(char c) {
    switch (c) {
    case '/':
    case '\r':
    case '\n':
        return Break::line;
    case '\\':
        return Break::paragraph;
    default:
        return Break::none;
    }
}

// A '\' that is the second byte of a Shift-JIS character (as in "ソ") is no
// mark: it ends a text that is not UTF-8 right after a lead byte.
bool shiftJisTrail(std::string_view text, std::size_t i) {
    if (text[i] != '\\' || i == 0 || validUtf8(text)) return false;
    const auto lead = static_cast<unsigned char>(text[i - 1]);
    return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
}

std::string withoutBom(std::string_view piece) {
    if (startsWith(piece, "\xEF\xBB\xBF")) piece.remove_prefix(3);
    return std::string(piece);
}

// The syllables of one text: marks at its start break before it, marks at
// its end break before the next one (`pending`), and a CR or LF inside it
// splits it into syllables of one tick.
void addSyllables(const RawText& t, Break& pending, std::vector<Syllable>& out) {
    std::string_view text = t.bytes;
    text = text.substr(0, text.find('\0'));
    std::size_t b = 0;
    while (b < text.size() && markOf(text[b]) != Break::none)
        pending = std::max(pending, markOf(text[b++]));
    std::size_t e = text.size();
    Break after = Break::none;
    while (e > b && markOf(text[e - 1]) != Break::none && !shiftJisTrail(text, e - 1))
        after = std::max(after, markOf(text[--e]));
    std::string_view body = text.substr(b, e - b);
    // Breaks in a row are one break: CR LF, or "/" after a CR.
    for (;;) {
        const std::size_t cut = body.find_first_of("\r\n");
        const std::string_view piece = body.substr(0, cut);
        if (!piece.empty()) {
            out.push_back({t.tick, microsecondsAt(t.tick), pending, t.bytes, withoutBom(piece)});
            pending = Break::none;
        }
        if (cut == std::string_view::npos) break;
        pending = std::max(pending, Break::line);
        body.remove_prefix(cut + 1);
    }
    pending = std::max(pending, after);
}

bool blankText(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

void buildLines(Lyrics& m) {
    m.lines.clear();
    for (std::size_t i = 0; i < m.syllables.size(); ++i) {
        const Syllable& s = m.syllables[i];
        if (i == 0 || s.before != Break::none)
            m.lines.push_back({i, 0, i != 0 && s.before == Break::paragraph, true});
        Line& line = m.lines.back();
        ++line.count;
        line.blank = line.blank && blankText(s.text);
    }
}

BYTE typeOf(SourceKind kind) {
    return kind == SourceKind::lyricEvents ? kLyric : kText;
}

void buildSyllables(State& s) {
    Lyrics& m = s.model;
    m.syllables.clear();
    if (m.chosen < m.sources.size()) {
        const Source& source = m.sources[m.chosen];
        const BYTE type = typeOf(source.kind);
        Break pending = Break::none;
        for (const RawText& t : s.texts) {
            if (t.track != source.track || t.type != type) continue;
            if (m.softKaraoke && isHeader(t)) continue;
            addSyllables(t, pending, m.syllables);
        }
    }
    buildLines(m);
    ++m.generation;
}

// The text events of a source look like the syllables of a song.
bool syllableLike(const State& s, const Source& source) {
    if (source.events < kSyllableTextsMin) return false;
    std::size_t shortOnes = 0;
    std::size_t ticks = 0;
    DWORD lastTick = 0;
    for (const RawText& t : s.texts) {
        if (t.track != source.track || t.type != kText) continue;
        if (t.bytes.size() <= kSyllableLengthMax) ++shortOnes;
        if (ticks == 0 || t.tick != lastTick) ++ticks;
        lastTick = t.tick;
    }
    return ticks >= kSyllableTextsMin && shortOnes * 4 >= std::size_t{source.events} * 3;
}

// The source a careful player takes: a soft-karaoke file's syllable track;
// else the track with the most lyric events; else the text track that looks
// most like syllables. sources.size() when none fits.
std::size_t defaultSource(const State& s) {
    const Lyrics& m = s.model;
    std::size_t best = m.sources.size();
    auto take = [&](auto fits) {
        for (std::size_t i = 0; i < m.sources.size(); ++i) {
            if (fits(m.sources[i]) &&
                (best == m.sources.size() || m.sources[i].events > m.sources[best].events))
                best = i;
        }
        return best != m.sources.size();
    };
    if (m.softKaraoke && take([](const Source& c) { return c.kind == SourceKind::softKaraoke; }))
        return best;
    if (take([](const Source& c) { return c.kind == SourceKind::lyricEvents; })) return best;
    take([&](const Source& c) { return c.kind == SourceKind::textEvents && syllableLike(s, c); });
    return best;
}

void findSources(State& s) {
    Lyrics& m = s.model;
    m.softKaraoke = std::any_of(s.texts.begin(), s.texts.end(), [](const RawText& t) {
        return isHeader(t) && startsWith(t.bytes, "@K");
    });
    for (const RawText& t : s.texts) {
        if (m.softKaraoke && isHeader(t)) {
            m.headers.push_back({t.bytes.size() > 1 ? t.bytes[1] : '\0',
                                 t.bytes.size() > 2 ? t.bytes.substr(2) : std::string()});
            continue;
        }
        const SourceKind kind = t.type == kLyric ? SourceKind::lyricEvents
                                : m.softKaraoke  ? SourceKind::softKaraoke
                                                 : SourceKind::textEvents;
        auto found = std::find_if(m.sources.begin(), m.sources.end(), [&](const Source& c) {
            return c.track == t.track && c.kind == kind;
        });
        if (found == m.sources.end()) found = m.sources.insert(found, {t.track, kind, 0});
        ++found->events;
    }
    std::sort(m.sources.begin(), m.sources.end(), [](const Source& a, const Source& b) {
        return std::tie(a.track, a.kind) < std::tie(b.track, b.kind);
    });
}

// FNV-1a over the file's bytes: with the path, it names the song whose
// encoding the user chose.
std::uint64_t contentHashOf(const BYTE* bytes, DWORD length) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (DWORD i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3u;
    return hash;
}

void buildTempoMap(State& s) {
    std::sort(s.tempi.begin(), s.tempi.end(), [](const TempoPoint& a, const TempoPoint& b) {
        return std::tie(a.tick, a.track, a.order) < std::tie(b.tick, b.track, b.order);
    });
    s.map.assign(1, {0, kDefaultQuarterUs, 0});
    for (const TempoPoint& p : s.tempi) {
        TempoSegment& last = s.map.back();
        if (p.tick == last.tick) {
            last.quarterUs = p.quarterUs;
            continue;
        }
        const Wide start = last.start + static_cast<Wide>(p.tick - last.tick) * last.quarterUs;
        s.map.push_back({p.tick, p.quarterUs, start});
    }
}

} // namespace

std::size_t Lyrics::sungAt(DWORD tick) const {
    auto after = std::upper_bound(syllables.begin(), syllables.end(), tick,
                                  [](DWORD t, const Syllable& s) { return t < s.tick; });
    return static_cast<std::size_t>(after - syllables.begin());
}

std::size_t Lyrics::lineOf(std::size_t index) const {
    if (lines.empty()) return 0;
    auto after = std::upper_bound(lines.begin(), lines.end(), index,
                                  [](std::size_t i, const Line& l) { return i < l.first; });
    return after == lines.begin() ? 0 : static_cast<std::size_t>(after - lines.begin()) - 1;
}

std::string Lyrics::lineRaw(std::size_t line) const {
    std::string text;
    if (line >= lines.size()) return text;
    for (std::size_t i = 0; i < lines[line].count; ++i)
        text += syllables[lines[line].first + i].text;
    return text;
}

std::size_t Lyrics::shownFrom(std::size_t line) const {
    while (line < lines.size() && lines[line].blank)
        ++line;
    return std::min(line, lines.size());
}

std::size_t Lyrics::currentLine(std::size_t sung) const {
    return shownFrom(lineOf(sung ? sung - 1 : 0));
}

const Lyrics& songLyrics() {
    return state().model;
}

bool chooseSource(std::size_t index) {
    State& s = state();
    if (index >= s.model.sources.size()) return false;
    s.model.chosen = index;
    buildSyllables(s);
    return true;
}

std::string sourceName(const Source& source) {
    const char* kind = source.kind == SourceKind::lyricEvents   ? "lyric events"
                       : source.kind == SourceKind::softKaraoke ? "soft karaoke"
                                                                : "text events";
    return "Track " + std::to_string(source.track + 1) + ": " + kind + " (" +
           std::to_string(source.events) + ")";
}

std::uint64_t microsecondsAt(DWORD tick) {
    const State& s = state();
    const WORD division = s.division;
    if (division & 0x8000) {
        // Frames per second and ticks per frame; 29 stands for 29.97.
        const int fps = -static_cast<signed char>(division >> 8);
        const unsigned perFrame = division & 0xFF;
        const std::uint64_t ticksPer100s =
            std::uint64_t(fps == 29 ? 2997 : fps * 100) * (perFrame ? perFrame : 1);
        return ticksPer100s ? std::uint64_t{tick} * 100'000'000 / ticksPer100s : 0;
    }
    if (s.map.empty()) return std::uint64_t{tick} * kDefaultQuarterUs / (division ? division : 1);
    auto after = std::upper_bound(s.map.begin(), s.map.end(), tick,
                                  [](DWORD t, const TempoSegment& seg) { return t < seg.tick; });
    const TempoSegment& seg = *(after - 1);
    const Wide at = seg.start + static_cast<Wide>(tick - seg.tick) * seg.quarterUs;
    return static_cast<std::uint64_t>(at / (division ? division : 1));
}

std::size_t sungNow(const SongHeader& song) {
    const SeqEvent* list = song.eventList;
    if (!list) return 0;
    const DWORD next = loadShared(song.eventIndex);
    if (next == 0) return 0;
    const DWORD played = std::min(next - 1, song.lastEventIndex);
    return songLyrics().sungAt(list[played].time);
}

void setLoadedSongName(const char* name) {
    state().model.songPath = name ? name : "";
}

void beginCollect() {
    State& s = state();
    std::string path = std::move(s.model.songPath);
    const unsigned generation = s.model.generation;
    s.model = Lyrics{};
    s.model.songPath = std::move(path);
    s.model.generation = generation + 1;
    s.texts.clear();
    s.tempi.clear();
    s.map.clear();
    s.order = 0;
}

void collect(const ByteCursor& in, DWORD eventStart, DWORD chunkEnd, WORD track, DWORD tick) {
    // The event is read again here with checks of its own, so that nothing
    // of the decoder's end-of-file reporting runs twice; its data is cut at
    // the end of its chunk and of the buffer.
    const DWORD end = std::min(chunkEnd, in.length);
    DWORD pos = eventStart;
    if (pos + 1 >= end || in.data[pos] != 0xFF) return;
    const BYTE type = in.data[pos + 1];
    pos += 2;
    DWORD length = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end) return;
        const BYTE b = in.data[pos++];
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
        if (i == 3) return;
    }
    const DWORD count = std::min(length, end - pos);
    State& s = state();
    if (type == kTempo) {
        if (length == 3 && count == 3)
            s.tempi.push_back(
                {tick, track, s.order++,
                 DWORD{in.data[pos]} << 16 | DWORD{in.data[pos + 1]} << 8 | in.data[pos + 2]});
        return;
    }
    if (type != kText && type != kLyric) return;
    s.texts.push_back({track, type, tick, s.order++,
                       std::string(reinterpret_cast<const char*>(in.data + pos), count)});
}

void finishCollect(const SongHeader& song) {
    State& s = state();
    s.division = song.division;
    buildTempoMap(s);
    std::stable_sort(s.texts.begin(), s.texts.end(), [](const RawText& a, const RawText& b) {
        return std::tie(a.track, a.tick, a.order) < std::tie(b.track, b.tick, b.order);
    });
    findSources(s);
    s.model.chosen = defaultSource(s);
    // The content hash names the song among the user's choices: of its
    // encoding when its text is not UTF-8, of its source when it has two.
    const bool allUtf8 = std::all_of(s.texts.begin(), s.texts.end(),
                                     [](const RawText& t) { return validUtf8(t.bytes); });
    const bool sourcesToChoose = s.model.sources.size() > 1;
    if ((!allUtf8 || sourcesToChoose) && song.fileBuffer)
        s.model.contentHash = contentHashOf(song.fileBuffer, song.fileLength);
    if (sourcesToChoose) {
        const std::size_t kept = keptSource(s.model);
        if (kept < s.model.sources.size()) s.model.chosen = kept;
    }
    buildSyllables(s);
}

} // namespace lyrics
