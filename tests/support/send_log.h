// What the test devices were sent, as a send observer records it. The
// observer may run on the timer thread, so it only fills a slot of a log
// allocated beforehand and publishes it with an atomic; readers see every
// message whose slot is complete, in the order the sends claimed them.
#pragma once

#include "platform/mmsystem/mmsystem.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <ostream>
#include <vector>

namespace testsupport {

struct SentMessage {
    DWORD ms; // timeGetTime() at the send
    UINT device;
    DWORD message;
    BYTE status() const { return message & 0xFF; }
    BYTE data1() const { return (message >> 8) & 0xFF; }
    BYTE data2() const { return (message >> 16) & 0xFF; }
};

void PrintTo(const SentMessage& s, std::ostream* os);

class SendLog {
  public:
    explicit SendLog(std::size_t capacity = std::size_t{1} << 16);
    SendLog(const SendLog&) = delete;
    SendLog& operator=(const SendLog&) = delete;

    // Installs `observe` with this log (and removes it again).
    void observeSends();
    static void stopObserving();

    // The observer for platform::SetMidiSendObserver, with the log as context.
    // REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
    static void observe(void* context, UINT device, DWORD message);

    // Everything recorded since the last clear().
    std::vector<SentMessage> messages() const;
    // Those whose status (0x90, 0xFA...) or, for channel messages, whose
    // status without the channel (0x90 for 0x93) is `status`.
    std::vector<SentMessage> withStatus(BYTE status) const;
    std::vector<SentMessage> channelMessages() const; // without real-time bytes
    // Forgets what was recorded so far; sends that come while it runs are
    // either kept or forgotten whole.
    void clear();
    // Messages that came after the log was full (a test sending more than
    // the capacity sees them missing).
    std::size_t dropped() const;

  private:
    struct Slot {
        std::atomic<bool> ready{false};
        DWORD ms = 0;
        UINT device = 0;
        DWORD message = 0;
    };
    std::unique_ptr<Slot[]> slots_;
    std::size_t capacity_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> first_{0};
    std::atomic<std::size_t> dropped_{0};
};

} // namespace testsupport
