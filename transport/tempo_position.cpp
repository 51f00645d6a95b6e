#include "transport/tempo_position.h"

#include "engine/seqtick.h"
#include "song/event_list.h"
#include "song/song_header.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <algorithm>
#include <cstdio>

std::uint32_t lastShownBeat = 0;
std::uint32_t lastSeekBeat = 0;
WORD positionDragging = 0;
std::uint32_t seekSerial = 0;

namespace {

void showBarBeat(std::uint32_t bar, std::uint32_t beatInBar, std::uint32_t beat) {
    char text[64];
    std::snprintf(text, sizeof text, "Bar: %u:%u Beat: %u", bar, beatInBar, beat);
    SetWindowText(positionText, text);
}

// The position scrollbar holds at most this many positions; a longer song's
// beats are spread over them, so that the thumb, the label and a seek agree.
constexpr std::uint32_t kScrollPositions = 32767;

std::uint32_t songBeatCount() {
    return songHeader ? songHeader->songBeats : 0;
}

int scrollMaximum() {
    return static_cast<int>(std::min(songBeatCount(), kScrollPositions));
}

// Scrollbar position (1 ... scrollMaximum) of a beat, and the first beat of
// a position: with more beats than positions, each position stands for a
// run of beats; beatOfScroll(scrollOfBeat(b)) is the first beat of b's run.
int scrollOfBeat(std::uint32_t beat) {
    const std::uint32_t beats = songBeatCount();
    if (beats <= kScrollPositions || beat <= 1) return static_cast<int>(beat);
    if (beat > beats) beat = beats;
    return static_cast<int>(1 + std::uint64_t{beat - 1} * (kScrollPositions - 1) / (beats - 1));
}

std::uint32_t beatOfScroll(int position) {
    const std::uint32_t beats = songBeatCount();
    if (position < 1) return 0;
    const auto p = static_cast<std::uint32_t>(position);
    if (beats <= kScrollPositions) return p;
    // The smallest beat whose position is p.
    const std::uint64_t span = kScrollPositions - 1;
    return static_cast<std::uint32_t>(1 + ((std::uint64_t{p - 1} * (beats - 1)) + span - 1) / span);
}

} // namespace

int ScrollStep(HWND scrollbar, UINT code, LPARAM lParam, int minimum, int maximum) {
    if (!scrollbar || HIWORD(static_cast<std::uintptr_t>(lParam)) !=
                          static_cast<WORD>(reinterpret_cast<std::uintptr_t>(scrollbar)))
        return 0;
    int p = GetScrollPos(scrollbar, SB_CTL);
    switch (code) {
    case SB_LINEUP:
        p -= 1;
        break;
    case SB_LINEDOWN:
        p += 1;
        break;
    case SB_PAGEUP:
        p -= maximum / 15;
        break;
    case SB_PAGEDOWN:
        p += maximum / 15;
        break;
    case SB_THUMBPOSITION:
        p = LOWORD(static_cast<std::uintptr_t>(lParam));
        break;
    default:
        break;
    }
    if (p < minimum) p = minimum;
    if (p > maximum) p = maximum;
    SetScrollPos(scrollbar, SB_CTL, p, TRUE);
    InvalidateRect(scrollbar, nullptr, TRUE);
    return p;
}

void ShowTempo(int bpm) {
    SetScrollPos(tempoScroll, SB_CTL, bpm, TRUE);
    char text[48];
    int changes = songHeader ? loadShared(songHeader->tempoEventCount) : 0;
    if (changes > 1)
        std::snprintf(text, sizeof text, "Tempo: %d (%d)", bpm, changes);
    else
        std::snprintf(text, sizeof text, "Tempo: %d", bpm);
    if (transportScreen().showTempo)
        transportScreen().showTempo(bpm, text);
    else
        SetWindowText(tempoText, text);
}

void SetTempoFromUser(int bpm) {
    if (!songHeader) {
        ShowTempo(bpm);
        return;
    }
    setTmp(songHeader, static_cast<std::int16_t>(bpm), 0);
    std::int16_t count = loadShared(songHeader->tempoEventCount);
    if (count > 0) storeShared(songHeader->tempoEventCount, -count);
    EnableMenuItem(GetMenu(mainWindow), CMD_RETAKE_VALUES, MF_BYCOMMAND | MF_ENABLED);
}

void ResetBarBeat() {
    SetWindowText(positionText, "Bar: 1:1 Beat: 1");
    // The display memory starts again with the display: a new song's beats
    // and seeks are not compared with the previous song's.
    lastShownBeat = 0;
    lastSeekBeat = 0;
    if (!songHeader) return;
    const WORD division = songHeader->division ? songHeader->division : 1;
    songHeader->songBeats = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(songHeader->songLength / division + 1, UINT32_MAX));
    SetScrollRange(positionScroll, SB_CTL, 1, scrollMaximum(), FALSE);
    SetScrollPos(positionScroll, SB_CTL, 1, TRUE);
}

void ShowPosition(DWORD ticks) {
    if (!songHeader || songHeader->division == 0) return;
    const auto index =
        static_cast<std::uint32_t>((std::uint64_t{ticks} + 1) / songHeader->division);
    if (index == lastShownBeat) return;
    const std::uint32_t inBar = (index + 1) % 4;
    showBarBeat(index / 4 + 1, inBar ? inBar : 4, index + 1);
    SetScrollPos(positionScroll, SB_CTL, scrollOfBeat(index + 1), TRUE);
    lastShownBeat = index;
}

void ShowBeat(std::uint32_t beat) {
    if (!songHeader) return;
    const std::uint32_t inBar = beat % 4;
    showBarBeat(beat / 4 + 1 - (inBar == 0 ? 1 : 0), inBar ? inBar : 4, beat);
}

namespace {

// The last tempo entry before `index`, else the song's first tempo.
WORD tempoBefore(const SongHeader& song, std::uint32_t index) {
    for (std::uint32_t i = index; i-- > 0;) {
        const SeqEvent& entry = song.eventList[i];
        if (entry.status == 0xFF && entry.track == 0)
            return static_cast<WORD>(entry.data2 << 8 | entry.data1);
    }
    return songInitialTempo;
}

} // namespace

void SeekToBeat(std::uint32_t beat) {
    if (!songHeader || !songHeader->eventList || beat < 1) return;
    SongHeader& song = *songHeader;
    const std::uint64_t target = std::uint64_t{beat - 1} * song.division;
    const std::uint32_t last = song.lastEventIndex;
    std::uint32_t found = last;
    for (std::uint32_t i = 0; i < last; ++i) {
        if (song.eventList[i].time >= target) {
            found = i;
            break;
        }
    }
    // The last entry is sought like any other: the sounding notes stop, and
    // the song goes on (and ends) from there.
    const bool stopped = loadShared(song.timerId) != 0 && StopPlayback() != 0;
    if (stopped) {
        // Drop the engine's stale notifications, so that none moves the
        // display back to where playback was.
        MSG message;
        while (PeekMessage(&message, song.hwndMain, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        }
        ShowPosition(static_cast<DWORD>(std::min<std::uint64_t>(target, UINT32_MAX)));
    }
    storeShared(song.eventIndex, found);
    // The song's tempo at the target, unless the user's tempo rules.
    if (loadShared(song.tempoEventCount) > 0)
        setTmp(&song, static_cast<std::int16_t>(tempoBefore(song, found)), 0);
    if (stopped) ResumePlayback();
    lastSeekBeat = beat;
    ++seekSerial;
}

namespace {

int thumbOf(LPARAM lParam) {
    return LOWORD(static_cast<std::uintptr_t>(lParam));
}

} // namespace

void tempoScrolled(UINT code, LPARAM lParam) {
    const int v = ScrollStep(tempoScroll, code, lParam, 10, 360);
    if (v != 0) ShowTempo(v);
    if (code == SB_THUMBTRACK) ShowTempo(thumbOf(lParam));
    if (v != 0 && code == SB_ENDSCROLL) SetTempoFromUser(v);
}

void positionScrolled(UINT code, LPARAM lParam) {
    // Without a song the scrollbar has no range and nothing happens.
    const int positions = scrollMaximum();
    const int v = ScrollStep(positionScroll, code, lParam, 1, positions);
    if (v != 0) {
        positionDragging = 1;
        ShowBeat(beatOfScroll(v));
    }
    if (code == SB_THUMBTRACK && positions > 0) {
        positionDragging = 1;
        ShowBeat(beatOfScroll(thumbOf(lParam)));
        SetScrollPos(positionScroll, SB_CTL, thumbOf(lParam), TRUE);
    }
    if (v != 0 && code == SB_ENDSCROLL) {
        positionDragging = 0;
        SeekToBeat(beatOfScroll(v));
    }
}
