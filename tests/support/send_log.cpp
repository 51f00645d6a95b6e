/*
 * Records sends into slots allocated beforehand and reads them back without a lock. observe()
 * claims the next index, fills that slot and marks it ready; messages() copies from the start mark
 * up to the first slot not ready, and the two filters work on that copy. Slots are not reused:
 * clear() only moves the start mark forward, so the capacity counts the sends of the log's whole
 * life.
 */
#include "support/send_log.h"

#include <algorithm>

namespace testsupport {

void PrintTo(const SentMessage& s, std::ostream* os) {
    *os << "{" << s.ms << " ms, dev " << s.device << ", 0x" << std::hex << s.message << std::dec
        << "}";
}

SendLog::SendLog(std::size_t capacity) : slots_(new Slot[capacity]), capacity_(capacity) {}

void SendLog::observeSends() {
    platform::SetMidiSendObserver(&SendLog::observe, this);
}

void SendLog::stopObserving() {
    platform::SetMidiSendObserver(nullptr, nullptr);
}

// REALTIME: runs on the timer thread; never allocates, locks, waits or does I/O.
void SendLog::observe(void* context, UINT device, DWORD message) {
    auto* log = static_cast<SendLog*>(context);
    const std::size_t at = log->next_.fetch_add(1, std::memory_order_relaxed);
    if (at >= log->capacity_) {
        log->dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& slot = log->slots_[at];
    slot.ms = timeGetTime();
    slot.device = device;
    slot.message = message;
    // The release pairs with the acquire in messages(): a reader that sees ready set also sees the
    // three fields written above.
    slot.ready.store(true, std::memory_order_release);
}

std::vector<SentMessage> SendLog::messages() const {
    // next_ goes on counting when the log is full: with capacity 4 and 6 sends it is 6, and the
    // min keeps the loop inside the slots.
    const std::size_t end = std::min(next_.load(std::memory_order_acquire), capacity_);
    std::vector<SentMessage> out;
    for (std::size_t i = first_.load(std::memory_order_acquire); i < end; ++i) {
        const Slot& slot = slots_[i];
        // A send that claimed its slot but has not filled it yet: it and
        // those after it are not there yet.
        if (!slot.ready.load(std::memory_order_acquire)) break;
        out.push_back({slot.ms, slot.device, slot.message});
    }
    return out;
}

std::vector<SentMessage> SendLog::withStatus(BYTE status) const {
    std::vector<SentMessage> out;
    // The bound of 0xF0 keeps 0xF8 from passing as 0xF0 once its low four bits are masked off.
    for (const SentMessage& s : messages())
        if (s.status() == status || (s.status() < 0xF0 && (s.status() & 0xF0) == status))
            out.push_back(s);
    return out;
}

std::vector<SentMessage> SendLog::channelMessages() const {
    std::vector<SentMessage> out;
    for (const SentMessage& s : messages())
        if (s.status() < 0xF0) out.push_back(s);
    return out;
}

void SendLog::clear() {
    first_.store(std::min(next_.load(std::memory_order_acquire), capacity_),
                 std::memory_order_release);
}

std::size_t SendLog::dropped() const {
    return dropped_.load(std::memory_order_relaxed);
}

} // namespace testsupport
