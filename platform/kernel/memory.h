// Global memory blocks: movable, optionally zero-filled, addressed by handle.
// Handles are checked against a table; a bad or freed handle fails the call.
#pragma once

#include "platform/win_types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Allocates a block of `bytes` bytes; null when out of memory or `bytes` is 0.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Resizes a block, keeping its contents; with GMEM_ZEROINIT a grown block's
// new bytes are zero. Returns the same handle, or null on failure (the block
// then stays as it was).
HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags);
// Address of the block's bytes, valid until the block is resized or freed.
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
// Frees the block; returns null on success, the handle when it was not valid.
HGLOBAL GlobalFree(HGLOBAL block);

// Test hook: after letting `after` allocations or resizes succeed, makes the
// next `count` fail, so that the out-of-memory paths can be exercised.
void GlobalFailNextAllocations(int count, int after = 0);
