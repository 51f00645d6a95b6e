// The output devices behind the midiOut functions. Each kind of device adds
// its entries to the device list; an entry opens an instance of the device.
#pragma once

#include "platform/lockfree_queue.h"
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
    // True once the device has gone away (its server or port); its sends
    // are dropped from then on.
    virtual bool lost() const { return false; }
    // Why the device was lost, when it can tell (naming its file and the
    // system's reason); empty otherwise.
    virtual std::string lostReason() const { return {}; }
    // Messages dropped since the device opened because its queue was full.
    virtual std::uint64_t lostMessages() const { return 0; }
    // The file the device writes (a recording, a rendering); empty for none.
    virtual std::string outputPath() const { return {}; }
};

// The packed form of a message's bytes: first byte lowest.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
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

// Tells why the device being opened on this thread cannot start: printed on
// standard error and kept for its midiOutOpen caller (MidiOutOpenError).
void ReportOpenFailure(const std::string& reason);
// Tells that an open device could not write its file (naming it and the
// reason): printed on standard error and kept (MidiOutWriteFailures).
void ReportWriteFailure(const std::string& reason);

template <typename T, std::size_t Capacity>
using BoundedQueue = platform::BoundedQueue<T, Capacity>;

} // namespace platform::devices
