// Basic types and handles of the platform layer that stands in for the desktop
// system the player was designed around. Values of constants are our own.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;

// Opaque handles: the value is an id looked up in a table, so a stale or
// forged handle is detected instead of being dereferenced.
struct HWND__;
using HWND = HWND__*;
struct HMIDIOUT__;
using HMIDIOUT = HMIDIOUT__*;
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

// Calling convention marker of callbacks; nothing on this platform.
#define CALLBACK

using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return static_cast<LPARAM>(
        static_cast<std::int32_t>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)));
}
