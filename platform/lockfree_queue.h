// A lock-free bounded queue for the real-time path: several threads may push
// (never blocking, never allocating), one thread pops. The devices' send
// queues and the window model's posted messages use it.
#pragma once

#include <atomic>
#include <cstddef>

namespace platform {

// Storage is allocated once, with the queue.
template <typename T, std::size_t Capacity> class BoundedQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

  public:
    BoundedQueue() {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells_[i].sequence.store(i);
    }

    // False when the queue is full.
    // REALTIME: runs on the timer thread; never allocates, locks or waits for room.
    bool push(const T& value) {
        std::size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & (Capacity - 1)];
            std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // Single consumer: whether the next value is ready to pop.
    bool ready() const {
        return cells_[head_ & (Capacity - 1)].sequence.load(std::memory_order_acquire) == head_ + 1;
    }

    // Single consumer. False when the queue is empty.
    bool pop(T& value) {
        std::size_t pos = head_;
        Cell& cell = cells_[pos & (Capacity - 1)];
        if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return false;
        value = cell.value;
        cell.sequence.store(pos + Capacity, std::memory_order_release);
        head_ = pos + 1;
        return true;
    }

    // Values pushed and popped so far: a value's place in the order of
    // pushing is popped() just before its pop.
    std::size_t pushed() const { return tail_.load(std::memory_order_acquire); }
    std::size_t popped() const { return head_; }

  private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        T value;
    };
    Cell cells_[Capacity];
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::size_t head_ = 0;
};

} // namespace platform
