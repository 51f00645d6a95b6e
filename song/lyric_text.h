// Lyric text as shown: the loaded song's encoding (valid UTF-8; else the
// user's choice for this song, kept by its full path and a hash of its
// bytes; else libuchardet's guess; else Windows-1252) and the conversion to
// UTF-8 through iconv; the user's choice of source, kept the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

struct Lyrics;

bool validUtf8(std::string_view bytes);

// `bytes` converted from `encoding` to UTF-8; a byte that does not convert
// becomes U+FFFD. An encoding iconv does not know converts as Windows-1252.
std::string toUtf8(std::string_view bytes, const std::string& encoding);

// libuchardet's guess for `bytes`, as an iconv name; empty without one.
std::string detectedEncoding(std::string_view bytes);

// The encodings the lyrics window offers, as iconv names.
const std::vector<std::string>& offeredEncodings();

enum class EncodingFrom : std::uint8_t { utf8, user, detected, fallback };

struct SongEncoding {
    std::string name;
    EncodingFrom from = EncodingFrom::utf8;
};

// The encoding the loaded song's lyrics are shown in.
const SongEncoding& songEncoding();

// Keeps `name` as the user's choice for the loaded song (an empty name
// forgets it); false when the choice could not be written.
bool chooseEncoding(const std::string& name);

// Takes the lyrics from sources[index] and keeps that choice for the loaded
// song as its encoding is kept; false when there is no such source.
bool chooseSongSource(std::size_t index);

// The source the user chose for the song of `lyrics` earlier, when it has
// it; lyrics.sources.size() otherwise.
std::size_t keptSource(const Lyrics& lyrics);

// The file that keeps the users' choices: lyrics.ini beside the user's
// profile in $XDG_CONFIG_HOME/quarn/.
std::string lyricChoicesFile();

// `bytes` of the loaded song, decoded in songEncoding().
std::string shownText(std::string_view bytes);

// UTF-8 `text` with every control character (C0, DEL, C1) as a blank, so
// that a song's text cannot steer a terminal or break a line of a file.
std::string withoutControls(std::string text);

} // namespace lyrics
