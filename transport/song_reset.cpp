/*
 * Sends the chosen reset message to the enabled, open ports and holds a song's start back until a
 * window timer fires. resetBeforeSong keeps the continuation in `settled`; songResetSettled runs
 * it and cancelSongReset forgets it. A non-null `settled` marks a waiting start, so both clear it.
 */
#include "transport/song_reset.h"

#include "platform/mmsystem/mmsystem.h"
#include "shared/records.h"
#include "transport/ports.h"
#include "window_state/controls.h"

#include <algorithm>

SongReset songResetOption = SongReset::None;

namespace {

constexpr unsigned char kGmSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr unsigned char kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                      0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr unsigned char kXgSystemOn[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

void (*settled)() = nullptr;

void settledProc(HWND, UINT, std::uintptr_t, DWORD) {
    songResetSettled();
}

} // namespace

SysEx songResetMessage(SongReset reset) {
    switch (reset) {
    case SongReset::GM:
        return {kGmSystemOn, sizeof kGmSystemOn};
    case SongReset::GS:
        return {kGsReset, sizeof kGsReset};
    case SongReset::XG:
        return {kXgSystemOn, sizeof kXgSystemOn};
    default:
        return {nullptr, 0};
    }
}

bool resetBeforeSong(void (*then)()) {
    const SysEx message = songResetMessage(songResetOption);
    if (!message.length) return false;
    // lpData is not const, so the header gets a writable copy. 16 bytes hold the longest message
    // above (11 bytes); a longer one needs a bigger buffer.
    unsigned char copy[16];
    std::copy(message.bytes, message.bytes + message.length, copy);
    for (int i = 0; i < kMaxPorts; ++i) {
        const HMIDIOUT handle = loadShared(midiPorts.handles[i]);
        if (!loadShared(midiPorts.enabled[i]) || !handle) continue;
        MIDIHDR header{};
        header.lpData = reinterpret_cast<char*>(copy);
        header.dwBufferLength = static_cast<DWORD>(message.length);
        midiOutPrepareHeader(handle, &header, sizeof header);
        midiOutLongMsg(handle, &header, sizeof header);
        midiOutUnprepareHeader(handle, &header, sizeof header);
    }
    settled = then;
    SetTimer(mainWindow, TIMER_SONG_RESET, kSongResetSettleMs,
             reinterpret_cast<void*>(&settledProc));
    // True even when no port took the message: the caller must not start the song itself, as the
    // timer will.
    return true;
}

void songResetSettled() {
    // Window timers repeat, so this one is killed at its first step.
    KillTimer(mainWindow, TIMER_SONG_RESET);
    void (*then)() = settled;
    // Cleared before the call, so that `then` can ask for another reset without losing it.
    settled = nullptr;
    if (then) then();
}

void cancelSongReset() {
    if (!settled) return;
    KillTimer(mainWindow, TIMER_SONG_RESET);
    settled = nullptr;
}
