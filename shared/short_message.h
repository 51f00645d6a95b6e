// MIDI short messages as midiOutShortMsg takes them (status | data 1 << 8 |
// data 2 << 16), the message types the program sends, and the numbers of
// the controllers it names.
#pragma once

#include "platform/win_types.h"

// Message types: the status byte with the channel bits clear.
constexpr BYTE kNoteOn = 0x90;
constexpr BYTE kControlChange = 0xB0;
constexpr BYTE kProgramChange = 0xC0;
constexpr BYTE kChannelPressure = 0xD0;
constexpr BYTE kPitchBend = 0xE0;

// The channel of the drums, numbered 1 to 16 as tracks number them.
constexpr BYTE kDrumChannel = 10;

// Controller numbers.
constexpr BYTE kControllerBankMsb = 0;
constexpr BYTE kControllerModulation = 1;
constexpr BYTE kControllerDataEntryMsb = 6;
constexpr BYTE kControllerVolume = 7;
constexpr BYTE kControllerPan = 10;
constexpr BYTE kControllerExpression = 11;
constexpr BYTE kControllerBankLsb = 32;
constexpr BYTE kControllerDataEntryLsb = 38;
constexpr BYTE kControllerSustain = 64; // the first of the pedals, up to 69
constexpr BYTE kControllerHold2 = 69;
constexpr BYTE kControllerPortamentoControl = 84;
constexpr BYTE kControllerDataIncrement = 96;
constexpr BYTE kControllerDataDecrement = 97;
constexpr BYTE kControllerNrpnLsb = 98;
constexpr BYTE kControllerNrpnMsb = 99;
constexpr BYTE kControllerRpnLsb = 100;
constexpr BYTE kControllerRpnMsb = 101;
constexpr BYTE kControllerFirstMode = 120; // channel mode messages from here on
constexpr BYTE kControllerResetAll = 121;
constexpr BYTE kControllerAllNotesOff = 123;

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
constexpr DWORD shortMessage(BYTE status, BYTE data1 = 0, BYTE data2 = 0) {
    return DWORD{status} | (DWORD{data1} << 8) | (DWORD{data2} << 16);
}

// A channel message of `type` on `channel` (0 to 15).
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
constexpr DWORD channelMessage(BYTE type, int channel, BYTE data1 = 0, BYTE data2 = 0) {
    return shortMessage(static_cast<BYTE>(type | (channel & 0x0F)), data1, data2);
}

// The parts of a packed message.
constexpr BYTE statusOf(DWORD message) {
    return static_cast<BYTE>(message & 0xFF);
}
constexpr BYTE data1Of(DWORD message) {
    return static_cast<BYTE>((message >> 8) & 0xFF);
}
constexpr BYTE data2Of(DWORD message) {
    return static_cast<BYTE>((message >> 16) & 0xFF);
}
