/*
 * Holds each song buffer by its global memory handle, where null means empty, so releasing an
 * empty block does nothing.
 */
#include "song/song_blocks.h"

SongBlock fileBufferBlock;
SongBlock trackTableBlock;
SongBlock eventListBlock;

void releaseBlock(SongBlock& block) {
    if (block.handle) {
        GlobalUnlock(block.handle);
        GlobalFree(block.handle);
        block.handle = nullptr;
    }
}

void* replaceBlock(SongBlock& block, std::size_t bytes) {
    // The old memory goes first, so old and new never take up room together.
    releaseBlock(block);
    block.handle = GlobalAlloc(GHND, bytes);
    return block.handle ? GlobalLock(block.handle) : nullptr;
}

void* resizeBlock(SongBlock& block, std::size_t bytes) {
    if (!block.handle || !GlobalReAlloc(block.handle, bytes, GHND)) return nullptr;
    return GlobalLock(block.handle);
}
