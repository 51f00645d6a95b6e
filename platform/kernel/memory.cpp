/*
 * Hands out heap blocks behind numeric handles. A table maps a handle's number to the block's
 * pointer and size, so a resize may move the bytes while the handle stays the same. One mutex
 * guards the table and the number counter; the failure counters are atomics because GlobalAlloc
 * consults them before taking that mutex.
 */
#include "platform/kernel/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_map>

namespace {

struct Block {
    void* data;
    std::size_t size;
};

std::mutex& TableLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::uintptr_t, Block>& Table() {
    static std::unordered_map<std::uintptr_t, Block> t;
    return t;
}
std::uintptr_t nextId = 1;
std::atomic<int> failCount{0};
std::atomic<int> passCount{0};

// Large blocks (song files, event lists) are touched page by page as they
// fill; huge pages make that a few hundred faults instead of thousands. The
// kernel uses them only for whole 2 MB stretches inside the block.
constexpr std::size_t kHugePage = 2u << 20;

void AdviseHugePages(void* data, std::size_t bytes) {
    if (bytes < 2 * kHugePage) return;
    // The start is rounded up and the end down: 6 MB of data at address 5 MB spans 5 to 11, so 6
    // to 10 is advised.
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool InjectFailure() {
    int pass = passCount.load();
    while (pass > 0) {
        // A failed exchange reloads the count, so racing threads spend one unit apiece.
        if (passCount.compare_exchange_weak(pass, pass - 1)) return false;
    }
    int n = failCount.load();
    while (n > 0) {
        if (failCount.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

// The caller must hold TableLock, also while using the result, which an erase would invalidate.
Block* Find(HGLOBAL h) {
    auto it = Table().find(reinterpret_cast<std::uintptr_t>(h));
    return it == Table().end() ? nullptr : &it->second;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    if (bytes == 0 || InjectFailure()) return nullptr;
    void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!data) return nullptr;
    AdviseHugePages(data, bytes);
    std::lock_guard lock(TableLock());
    std::uintptr_t id = nextId++;
    Table().emplace(id, Block{data, bytes});
    return reinterpret_cast<HGLOBAL>(id);
}

HGLOBAL GlobalReAlloc(HGLOBAL h, std::size_t bytes, UINT flags) {
    std::lock_guard lock(TableLock());
    Block* b = Find(h);
    // In this order a bad handle or a zero size uses up no injected failure.
    if (!b || bytes == 0 || InjectFailure()) return nullptr;
    void* data = std::realloc(b->data, bytes);
    if (!data) return nullptr;
    if (bytes > b->size) AdviseHugePages(data, bytes);
    // Needs the old size, so it comes before the update below: growing from 100 to 160 clears 60
    // bytes at offset 100.
    if ((flags & GMEM_ZEROINIT) && bytes > b->size)
        std::memset(static_cast<char*>(data) + b->size, 0, bytes - b->size);
    b->data = data;
    b->size = bytes;
    return h;
}

void* GlobalLock(HGLOBAL h) {
    std::lock_guard lock(TableLock());
    Block* b = Find(h);
    return b ? b->data : nullptr;
}

BOOL GlobalUnlock(HGLOBAL h) {
    std::lock_guard lock(TableLock());
    return Find(h) ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    std::lock_guard lock(TableLock());
    auto it = Table().find(reinterpret_cast<std::uintptr_t>(h));
    if (it == Table().end()) return h;
    std::free(it->second.data);
    Table().erase(it);
    return nullptr;
}

// With count 2 and after 1, one call passes, two fail and later ones run normally.
void GlobalFailNextAllocations(int count, int after) {
    passCount.store(count > 0 ? after : 0);
    failCount.store(count);
}
