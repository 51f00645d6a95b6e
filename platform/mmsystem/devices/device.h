// The output devices behind the midiOut functions. Each kind of device adds
// its entries to the device list; an entry opens an instance of the device.
#pragma once

#include "platform/mmsystem/mmsystem.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::devices {

// An open device. Its destructor closes it; the handle table destroys it only
// when no send is in progress.
class OpenDevice {
  public:
    virtual ~OpenDevice() = default;
    // One complete message of 1 to 3 bytes, data bytes already 7-bit. May be
    // called from several threads at once; never allocates, does I/O only
    // when the device is offline by design, and never blocks for long.
    virtual void send(const unsigned char* bytes, std::size_t length) = 0;
    // Offline devices produce their output up to timeGetTime() == untilMs.
    virtual void renderUntil(DWORD /*untilMs*/) {}
};

// The packed form of a message's bytes: first byte lowest.
inline DWORD PackMessage(const unsigned char* bytes, std::size_t length) {
    DWORD message = 0;
    for (std::size_t i = 0; i < length; ++i)
        message |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return message;
}

// One entry of the device list.
struct Listing {
    std::string name;
    WORD technology = MOD_MIDIPORT;
    // Opens an instance; null when the device cannot start.
    std::function<std::unique_ptr<OpenDevice>()> open;
};

// The built-in synth, when a SoundFont is found.
void ListSynth(const DeviceSettings& settings, std::vector<Listing>& list);
// The recorder.
void ListRecorder(const DeviceSettings& settings, std::vector<Listing>& list);
// The system's MIDI output ports through RtMidi, for the API of the settings.
void ListSystemPorts(const DeviceSettings& settings, std::vector<Listing>& list);

// Default location of files the devices write: $XDG_RUNTIME_DIR, else /tmp
// (with the user id in the name).
std::string DefaultOutputPath(const char* stem, const char* extension);

// A lock-free bounded queue that several threads may push to and one thread
// pops from. Storage is allocated once, with the queue.
template <typename T, std::size_t Capacity> class MessageQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

  public:
    MessageQueue() {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells_[i].sequence.store(i);
    }

    // False when the queue is full.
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

  private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        T value;
    };
    Cell cells_[Capacity];
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::size_t head_ = 0;
};

} // namespace platform::devices
