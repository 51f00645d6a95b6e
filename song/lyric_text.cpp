/*
 * Picks the encoding the loaded song's lyrics are read in, converts their bytes to UTF-8 and keeps
 * the user's choices in an ini file. shownText asks songEncoding, which calls resolve again only
 * when the model's generation differs from the cached one. Choices written by keepValue are found
 * again by keptValue only while songKey gives the same key, so the model's path and content hash
 * must be set before either runs.
 */
#include "song/lyric_text.h"

#include "platform/kernel/profile.h"
#include "platform/kernel/replace_file.h"
#include "song/lyrics.h"

#include <uchardet.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <memory>

namespace lyrics {
namespace {

constexpr const char* kFallback = "WINDOWS-1252";
constexpr const char* kSection = "Encodings";
constexpr const char* kSourceSection = "Sources";
constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The cached answer of songEncoding, good for one generation of the lyrics model; ~0u marks it as
// not resolved yet.
struct Resolved {
    unsigned generation = ~0u;
    SongEncoding encoding;
};

Resolved& resolved() {
    static Resolved r;
    return r;
}

// One conversion descriptor; closed when it goes.
struct Converter {
    iconv_t cd;
    explicit Converter(const char* from) : cd(iconv_open("UTF-8", from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

bool knownEncoding(const std::string& name) {
    return !name.empty() && Converter(name.c_str()).ok();
}

// The song's key among the choices: its content hash and its full path.
std::string songKey(const Lyrics& m) {
    // realpath makes a relative path or a symbolic link give the same key as the file itself; when
    // it fails, the path is hashed as given.
    char real[PATH_MAX];
    const std::string path = realpath(m.songPath.c_str(), real) ? real : m.songPath;
    std::uint64_t pathHash = 0xcbf29ce484222325u;
    for (unsigned char c : path)
        pathHash = (pathHash ^ c) * 0x100000001b3u;
    // Two hashes of 16 hex digits, a dash and the closing zero take 34 bytes.
    char key[40];
    std::snprintf(key, sizeof key, "%016llx-%016llx",
                  static_cast<unsigned long long>(m.contentHash),
                  static_cast<unsigned long long>(pathHash));
    return key;
}

std::string keptValue(const Lyrics& m, const char* section) {
    if (m.songPath.empty()) return {};
    char value[64] = {};
    GetPrivateProfileString(section, songKey(m).c_str(), "", value, sizeof value,
                            lyricChoicesFile().c_str());
    return value;
}

bool keepValue(const Lyrics& m, const char* section, const std::string& value) {
    if (m.songPath.empty()) return false;
    const std::string file = lyricChoicesFile();
    // The folder has to exist before the write; a null value deletes the key, which is how an
    // empty choice is forgotten.
    return platform::MakeProfileFolder(file) &&
           WritePrivateProfileString(section, songKey(m).c_str(),
                                     value.empty() ? nullptr : value.c_str(), file.c_str());
}

// A source as kept: its track and its kind, as numbers.
std::string sourceValue(const Source& source) {
    // The kind's number goes into the file, so renumbering SourceKind would make kept choices miss
    // or name another source.
    return std::to_string(source.track) + " " + std::to_string(static_cast<int>(source.kind));
}

// Everything shown of the song: headers and the chosen source's syllables.
std::string sampleOf(const Lyrics& m) {
    std::string sample;
    for (const Header& h : m.headers)
        sample += h.raw + '\n';
    for (const Syllable& s : m.syllables)
        sample += s.text;
    return sample;
}

SongEncoding resolve(const Lyrics& m) {
    const std::string sample = sampleOf(m);
    // Valid UTF-8 wins even over a kept choice; an empty sample counts as valid too.
    if (validUtf8(sample)) return {"UTF-8", EncodingFrom::utf8};
    // A kept name that iconv cannot open is passed over, and detection gets its turn.
    if (std::string chosen = keptValue(m, kSection); knownEncoding(chosen))
        return {chosen, EncodingFrom::user};
    if (std::string guess = detectedEncoding(sample); knownEncoding(guess))
        return {guess, EncodingFrom::detected};
    return {kFallback, EncodingFrom::fallback};
}

} // namespace

bool validUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t more = 0;
        std::uint32_t low = 0;
        if (c < 0x80) {
            ++i;
            // C0 and C1 are left out below because they could only start overlong forms of ASCII.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            low = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            low = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            low = 0x10000;
        } else {
            return false;
        }
        // A sequence takes more + 1 bytes, so one cut off by the end of the text is invalid.
        if (n - i <= more) return false;
        // The mask keeps the lead byte's payload: for E2 82 AC, more is 2 and the mask 0x0F, so
        // code goes 0x2, 0x82, 0x20AC.
        std::uint32_t code = c & (0x3F >> more);
        for (std::size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values past
        // Unicode's end.
        if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

std::string toUtf8(std::string_view bytes, const std::string& encoding) {
    Converter named(encoding.c_str());
    // Opened as plain UTF-8 when the named converter works, and then left unused.
    Converter fallback(named.ok() ? "UTF-8" : kFallback);
    iconv_t cd = named.ok() ? named.cd : fallback.cd;
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
        // iconv may have written output before it stopped with an error, so the buffer is taken
        // before the result is looked at.
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done != static_cast<std::size_t>(-1)) break;
        // Only the output buffer was full; in and inLeft already point at the rest.
        if (errno == E2BIG) continue;
        // An invalid or cut-off sequence: one byte shown as U+FFFD.
        out += kReplacement;
        ++in;
        --inLeft;
        // Returns the descriptor to its initial shift state, so that the skipped byte does not
        // affect what follows.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    // With no input, iconv writes out whatever a stateful encoding still holds back.
    iconv(cd, nullptr, nullptr, &to, &toLeft);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    return out;
}

std::string detectedEncoding(std::string_view bytes) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    if (!detector) return {};
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    // The name belongs to the detector; the returned string copies it before the detector is
    // deleted.
    return name ? name : "";
}

const std::vector<std::string>& offeredEncodings() {
    static const std::vector<std::string> names{
        "UTF-8",       "WINDOWS-1252", "ISO-8859-1",   "ISO-8859-2", "ISO-8859-5",
        "ISO-8859-15", "WINDOWS-1250", "WINDOWS-1251", "KOI8-R",     "SHIFT_JIS",
        "EUC-JP",      "GB18030",      "BIG5",         "EUC-KR"};
    return names;
}

// The reference is to the cache, so its content changes when a later call resolves anew.
const SongEncoding& songEncoding() {
    const Lyrics& m = songLyrics();
    Resolved& r = resolved();
    if (r.generation != m.generation) {
        r.encoding = resolve(m);
        r.generation = m.generation;
    }
    return r.encoding;
}

bool chooseEncoding(const std::string& name) {
    const bool kept = keepValue(songLyrics(), kSection, name);
    // The model's generation has not changed, so the cache is invalidated by hand; the next
    // songEncoding reads the choice back from the file.
    resolved().generation = ~0u;
    return kept;
}

bool chooseSongSource(std::size_t index) {
    // Checks the index before sources[index] is used below, and rebuilds the syllables, which
    // raises the generation and so has the encoding resolved again.
    if (!chooseSource(index)) return false;
    const Lyrics& m = songLyrics();
    keepValue(m, kSourceSection, sourceValue(m.sources[index]));
    return true;
}

// Works on the model passed in, because finishCollect calls it while the song is still being set
// up. A kept value that matches none of the sources counts as no choice.
std::size_t keptSource(const Lyrics& lyrics) {
    const std::string value = keptValue(lyrics, kSourceSection);
    for (std::size_t i = 0; i < lyrics.sources.size() && !value.empty(); ++i)
        if (sourceValue(lyrics.sources[i]) == value) return i;
    return lyrics.sources.size();
}

std::string lyricChoicesFile() {
    return platform::FolderOf(platform::UserProfilePath()) + "/lyrics.ini";
}

std::string shownText(std::string_view bytes) {
    const SongEncoding& encoding = songEncoding();
    // Tests where the encoding came from, not its name: a user's choice of UTF-8 for invalid text
    // still goes through toUtf8, which replaces the bad bytes.
    if (encoding.from == EncodingFrom::utf8) {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        return std::string(bytes);
    }
    return toUtf8(bytes, encoding.name);
}

std::string withoutControls(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Zero at the end of the text, so a final C2 is copied as it is.
        const auto d = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && d >= 0x80 && d <= 0x9F) {
            // C1 controls are two bytes in UTF-8: C2 85 becomes a single blank, and the extra step
            // skips the 85.
            out += ' ';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace lyrics
