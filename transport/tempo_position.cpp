#include "transport/tempo_position.h"

#include "engine/seqtick.h"
#include "song/song_header.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <cstdio>

WORD lastShownBeat = 0;
WORD lastSeekBeat = 0;
WORD positionDragging = 0;

namespace {

void setText(HWND control, const char* format, int a, int b, int c) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    SetWindowText(control, text);
}

void showBarBeat(int bar, int beatInBar, int beat) {
    setText(positionText, "Bar: %d:%d Beat: %d", bar, beatInBar, beat);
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
    songHeader->songBeats = static_cast<WORD>(songHeader->songLength / division + 1);
    SetScrollRange(positionScroll, SB_CTL, 1, songHeader->songBeats, FALSE);
    SetScrollPos(positionScroll, SB_CTL, 1, TRUE);
}

void ShowPosition(DWORD ticks) {
    if (!songHeader || songHeader->division == 0) return;
    const WORD index = static_cast<WORD>((ticks + 1) / songHeader->division);
    if (index == lastShownBeat) return;
    int inBar = (index + 1) % 4;
    showBarBeat(index / 4 + 1, inBar ? inBar : 4, index + 1);
    SetScrollPos(positionScroll, SB_CTL, index + 1, TRUE);
    lastShownBeat = index;
}

void ShowBeat(int beat) {
    if (!songHeader) return;
    int inBar = beat % 4;
    showBarBeat(beat / 4 + 1 - (inBar == 0 ? 1 : 0), inBar ? inBar : 4, beat);
}

void SeekToBeat(int beat) {
    if (!songHeader || !songHeader->eventList || beat < 1 || beat == lastSeekBeat) return;
    SongHeader& song = *songHeader;
    const std::uint32_t target = static_cast<std::uint32_t>(beat - 1) * song.division;
    const std::uint32_t last = song.lastEventIndex;
    std::uint32_t found = last;
    bool searched = false;
    for (std::uint32_t i = 0; i < last; ++i) {
        if (song.eventList[i].time >= target) {
            found = i;
            searched = true;
            break;
        }
    }
    bool stopped = false;
    if (searched && loadShared(song.timerId) != 0) {
        stopped = StopPlayback() != 0;
        // Drop the engine's stale notifications, so that none moves the
        // display back to where playback was.
        MSG message;
        while (PeekMessage(&message, song.hwndMain, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        }
        ShowPosition(target);
    }
    storeShared(song.eventIndex, found);
    if (stopped) ResumePlayback();
    lastSeekBeat = static_cast<WORD>(beat);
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
    const int beats = songHeader ? songHeader->songBeats : 0;
    const int v = ScrollStep(positionScroll, code, lParam, 1, beats);
    if (v != 0) {
        positionDragging = 1;
        ShowBeat(v);
    }
    if (code == SB_THUMBTRACK && beats > 0) {
        positionDragging = 1;
        ShowBeat(thumbOf(lParam));
        SetScrollPos(positionScroll, SB_CTL, thumbOf(lParam), TRUE);
    }
    if (v != 0 && code == SB_ENDSCROLL) {
        positionDragging = 0;
        SeekToBeat(v);
    }
}
