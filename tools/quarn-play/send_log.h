// A bounded multi-producer queue of sent MIDI messages. Producers (the timer
// thread, the window thread) never block or allocate; the window thread
// drains it and prints.
#pragma once

#include "platform/lockfree_queue.h"
#include "platform/win_types.h"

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

    // Returns false (and counts a drop) when the queue is full.
    bool push(const Entry& entry) {
        if (queue_->push(entry)) return true;
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Single consumer.
    bool pop(Entry& out) { return queue_->pop(out); }
    std::size_t dropped() const { return dropped_.load(); }

  private:
    std::unique_ptr<platform::BoundedQueue<Entry, 1u << 16>> queue_ =
        std::make_unique<platform::BoundedQueue<Entry, 1u << 16>>();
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
