// A bounded multi-producer queue of sent MIDI messages. Producers (the timer
// thread, the window thread) never block or allocate; the window thread
// drains it and prints.
#pragma once

#include "platform/wintypes.h"

#include <atomic>
#include <cstdio>
#include <memory>

class SendLog {
  public:
    struct Entry {
        DWORD ms;
        UINT device;
        DWORD message;
    };

    explicit SendLog(std::size_t capacityPow2 = 1u << 16)
        : mask_(capacityPow2 - 1), cells_(new Cell[capacityPow2]) {
        for (std::size_t i = 0; i < capacityPow2; ++i)
            cells_[i].sequence.store(i);
    }

    // Returns false (and counts a drop) when the queue is full.
    bool push(const Entry& entry) {
        std::size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.entry = entry;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                dropped_.fetch_add(1, std::memory_order_relaxed);
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // Single consumer.
    bool pop(Entry& out) {
        Cell& cell = cells_[head_ & mask_];
        std::size_t seq = cell.sequence.load(std::memory_order_acquire);
        if (seq != head_ + 1) return false;
        out = cell.entry;
        cell.sequence.store(head_ + mask_ + 1, std::memory_order_release);
        ++head_;
        return true;
    }

    std::size_t dropped() const { return dropped_.load(); }

  private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        Entry entry;
    };
    std::size_t mask_;
    std::unique_ptr<Cell[]> cells_;
    std::atomic<std::size_t> tail_{0};
    std::size_t head_ = 0;
    std::atomic<std::size_t> dropped_{0};
};

// Writes one entry as "<ms> <device> <bytes>": three bytes for channel
// messages, two for program change and channel pressure, one for real-time.
inline void printSendEntry(std::FILE* out, const SendLog::Entry& e) {
    const unsigned status = e.message & 0xFF;
    const unsigned d1 = (e.message >> 8) & 0xFF;
    const unsigned d2 = (e.message >> 16) & 0xFF;
    if (status >= 0xF8)
        std::fprintf(out, "%u %u %02x\n", e.ms, e.device, status);
    else if ((status & 0xE0) == 0xC0)
        std::fprintf(out, "%u %u %02x %02x\n", e.ms, e.device, status, d1);
    else
        std::fprintf(out, "%u %u %02x %02x %02x\n", e.ms, e.device, status, d1, d2);
}
