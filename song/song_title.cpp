/*
 * Tries the title sources in turn and returns at the first usable one, reading the lyrics and
 * track data of the current load.
 */
#include "song/song_title.h"

#include "song/lyric_text.h"
#include "song/lyrics.h"
#include "song/song_header.h"
#include "song/track_name.h"

std::string loadedSongTitle() {
    if (!songHeader || !songHeader->eventList) return {};
    const lyrics::Lyrics& m = lyrics::songLyrics();
    for (const lyrics::Header& h : m.headers) {
        // A T header of blanks alone is passed over, so a later one can still give the title.
        if (h.tag == 'T' && h.raw.find_first_not_of(' ') != std::string::npos)
            return lyrics::withoutControls(lyrics::shownText(h.raw));
    }
    if (std::string name = firstTrackName(*songHeader); !name.empty())
        return lyrics::shownText(name); // controls are blanks already
    const std::size_t slash = m.songPath.rfind('/');
    // "/m/a.mid" gives "a.mid"; a path without a slash is returned whole.
    return slash == std::string::npos ? m.songPath : m.songPath.substr(slash + 1);
}
