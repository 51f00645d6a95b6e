// What quarn-play writes: the loader's and the transport's messages on
// stderr, the status line, the log of sent messages, the closing line of a
// render.
#pragma once

#include "platform/win_types.h"

#include <cstdio>
#include <string>

namespace quarnplay {

// Messages of the loader and the port code, one line each on stderr, named
// after the song being loaded; questions take --yes as their answer.
class MessageReporter {
  public:
    explicit MessageReporter(bool yes) : yes_(yes) {}
    void beginSong(const std::string& name) {
        song_ = name;
        shown_ = 0;
    }
    void endSong() { song_.clear(); }
    int shown() const { return shown_; }

    // Writes the line of a message box's text; returns the answer.
    int show(const char* boxText, UINT flags);

  private:
    bool yes_;
    std::string song_;
    int shown_ = 0;
};

// Flushes `out`; a failed write (a closed pipe, a terminal that went away)
// ends playback as a signal would.
void checkOutput(std::FILE* out);
// Prints the sent messages logged so far (--dump-sent).
void drainSendLog();
// The send observer of --dump-sent.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void observeSend(void*, UINT device, DWORD message);

// The play clock starts with the first song.
void markStarted();
bool rendering();
// Milliseconds played since the first song started.
DWORD playedMs();

// The status line: on a terminal one line, drawn again in place; elsewhere
// one line per song and per tempo change.
void statusWrite(const std::string& text, bool inPlace);
void endStatusLine();
void drawStatus();
void songStartedStatus();
void tempoChangedStatus(int bpm);

// The closing line of a render, which says what the file holds.
void reportRender();

} // namespace quarnplay
