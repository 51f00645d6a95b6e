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
    // True while the device still prepares itself on a thread of its own.
    virtual bool loading() const { return false; }
    // What went wrong since the last call; empty for nothing.
    virtual std::string takeProblem() { return {}; }
    // New settings for a device that stays open.
    virtual void configure(const DeviceSettings& /*settings*/) {}
    // A system exclusive message, F0 to F7, from a thread that is not the
    // timer's; it may lock and allocate. Devices without them ignore it.
    virtual void sendLong(const unsigned char* /*bytes*/, std::size_t /*length*/) {}
};

// The packed form of a message's bytes: first byte lowest.
// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
inline DWORD PackMessage(const unsigned char* bytes, std::size_t length) {
    DWORD message = 0;
    for (std::size_t i = 0; i < length; ++i)
        message |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return message;
}

// Devices whose queue carries packed messages (bytes, length in the top
// byte) take a system exclusive message in pieces of up to three bytes,
// marked by kSysExPiece in the length byte; the queue's reader puts the
// message together again (AddSysExPiece).
constexpr unsigned kSysExPiece = 0x80;

template <typename Push>
void ForEachSysExPiece(const unsigned char* bytes, std::size_t length, Push push) {
    for (std::size_t at = 0; at < length; at += 3) {
        const std::size_t n = length - at < 3 ? length - at : 3;
        push(PackMessage(bytes + at, n) | static_cast<DWORD>(kSysExPiece | n) << 24);
    }
}

// Adds a piece to `message`; true when the message is whole (F0 ... F7).
// The reader then uses it and clears it.
inline bool AddSysExPiece(DWORD piece, std::vector<unsigned char>& message) {
    const unsigned n = (piece >> 24) & 3;
    for (unsigned i = 0; i < n; ++i)
        message.push_back(static_cast<unsigned char>(piece >> (8 * i)));
    if (message.empty() || message.back() != 0xF7) return false;
    if (message.front() == 0xF0) return true;
    message.clear(); // the rest of a message whose start was lost
    return false;
}

// One entry of the device list.
struct Listing {
    std::string name;
    WORD technology = MOD_MIDIPORT;
    // Opens an instance; null when the device cannot start.
    std::function<std::unique_ptr<OpenDevice>()> open;
};

// Tells why the device being opened on this thread cannot start: kept for
// its midiOutOpen caller (MidiOutOpenError), which tells the user once.
void ReportOpenFailure(const std::string& reason);
// Tells that an open device could not write its file (naming it and the
// reason): printed on standard error and kept (MidiOutWriteFailures).
void ReportWriteFailure(const std::string& reason);

template <typename T, std::size_t Capacity>
using BoundedQueue = platform::BoundedQueue<T, Capacity>;

} // namespace platform::devices
