// The memory blocks that song loading owns: the file buffer, the track table
// and the event list. Each is a movable, zero-filled global block, kept locked
// while in use and replaced at the next load.
#pragma once

#include "platform/kernel/memory.h"

struct SongBlock {
    HGLOBAL handle = nullptr;
};

extern SongBlock fileBufferBlock;
extern SongBlock trackTableBlock;
extern SongBlock eventListBlock;

// Frees the block's previous memory, if any, and allocates `bytes` zero-filled
// bytes. Returns their address, or null when out of memory (the block is then
// empty).
void* replaceBlock(SongBlock& block, std::size_t bytes);
// Resizes the block, keeping its contents (new bytes are zero). Returns the
// new address, or null when that fails; the block then stays as it was.
void* resizeBlock(SongBlock& block, std::size_t bytes);
void releaseBlock(SongBlock& block);
