// What quarn-info prints of a song's lyrics: the model in full (--lyrics)
// or an LRC file with enhanced word times (--lrc).
#pragma once

#include <string>

namespace info {

// Sources (the chosen one marked "*"), encoding, headers, then each shown
// line with its time and each syllable with its tick and time.
std::string lyricsReport();

// The lyrics as LRC: [ti:], [ar:] from the @T headers, one [mm:ss.xx] line
// per shown line with <mm:ss.xx> before every syllable, an empty line
// before a new paragraph. Empty when the song has no lyrics.
std::string lrcText();

} // namespace info
