// The recorder: writes every channel message it receives, with its time, to
// a Standard MIDI File (format 0, one track). The division is 500 ticks per
// quarter note at the default tempo of 500000 us, so a tick is a millisecond
// since the device was opened.
//
// A send only puts the message and its time into a preallocated lock-free
// queue and, when the writer thread sleeps, wakes it; the writer takes what
// came within a moment after the first message and writes it in one go, then
// sleeps until more comes. After every batch the file is a whole song: the
// batch is followed by a Note Off for every note still held and End of Track
// (the next batch goes where they stand), and the track length in the header
// covers them. So whatever ends the recording (the device closed, the
// program ended by a signal, a full disk) every note ends with its own Note
// Off. All Notes Off, All Sound Off and the mode messages end their
// channel's held notes with their own Note Offs too.
//
// A write that fails puts the closing of the last good batch back where it
// stood and ends the file after it; the reason is told once (standard error,
// and MidiOutLostReason for the program), and the device counts as lost.
#include "platform/mmsystem/devices/recorder/recorder.h"

#include "platform/mmsystem/devices/output_file.h"

#include <pthread.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace platform::devices {
namespace {

constexpr unsigned kDivision = 500;
constexpr std::uint32_t kTempoUs = 500000;
constexpr std::uint64_t kTrackLengthOffset = 18; // after "MThd", its 6 bytes and "MTrk"
constexpr std::uint64_t kTrackStart = kTrackLengthOffset + 4;
constexpr std::uint32_t kMaxDelta = 0x0FFFFFFF; // largest variable-length quantity
// After the first message of a burst the writer waits this long for the
// rest, so that a chord or a dense passage is one write.
constexpr auto kGatherTime = std::chrono::milliseconds(50);
constexpr unsigned char kNoteOffVelocity = 64;
// A batch is written in parts of about this size, so that a write that
// fails (a full disk) loses at most the part it held.
constexpr std::size_t kLargestWrite = 8192;

struct Entry {
    DWORD ms;      // since the device was opened
    DWORD message; // bytes, length in the top byte
};

class Recorder : public OpenDevice {
  public:
    static std::unique_ptr<OpenDevice> open(const std::string& path, bool defaultPath,
                                            bool newFile) {
        auto recorder = std::unique_ptr<Recorder>(new Recorder);
        OutputFile& file = recorder->file_;
        if (!(newFile ? file.openNew(path, defaultPath) : file.open(path, defaultPath))) {
            ReportOpenFailure("recorder: cannot create " + file.path() + ": " +
                              std::strerror(errno));
            return nullptr;
        }
        recorder->writeHeader();
        recorder->writer_ = std::thread([r = recorder.get()] { r->writerLoop(); });
        return recorder;
    }

    ~Recorder() override {
        if (!writer_.joinable()) return; // never started
        stop_.store(true);
        wakeWriter();
        writer_.join();
        writeQueued();
        flush(timeGetTime() - startMs_);
        if (auto lost = dropped_.load())
            std::fprintf(stderr, "recorder: %llu messages lost (queue full)\n",
                         static_cast<unsigned long long>(lost));
        sem_destroy(&wake_);
    }

    // REALTIME: runs on the timer thread; queues the message, never allocates, locks or waits.
    void send(const unsigned char* bytes, std::size_t length) override {
        // A song's file holds its channel messages: clock and transport
        // bytes (and other system messages) are the player's, and its ticks
        // take their place.
        if (length == 0 || bytes[0] >= 0xF0) return;
        DWORD message = PackMessage(bytes, length) | static_cast<DWORD>(length) << 24;
        if (!queue_->push(Entry{timeGetTime() - startMs_, message})) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        wakeWriter();
    }

    // A system exclusive message goes through the queue in pieces of up to
    // three bytes (length byte with kSysExPiece set), so that it keeps its
    // place among the channel messages; the writer puts it together again.
    void sendLong(const unsigned char* bytes, std::size_t length) override {
        const DWORD ms = timeGetTime() - startMs_;
        ForEachSysExPiece(bytes, length, [&](DWORD piece) {
            if (!queue_->push(Entry{ms, piece})) dropped_.fetch_add(1, std::memory_order_relaxed);
        });
        wakeWriter();
    }

    std::uint64_t lostMessages() const override { return dropped_.load(); }
    std::string outputPath() const override { return file_.path(); }
    bool lost() const override { return failed_.load(std::memory_order_acquire); }
    std::string lostReason() const override { return lost() ? failure_ : std::string(); }

  private:
    Recorder() : startMs_(timeGetTime()), queue_(std::make_unique<Queue>()) {
        batch_.reserve(64 * 1024);
        closing_.reserve(64);
        sem_init(&wake_, 0, 0);
    }

    // Wakes the writer if it sleeps. Pairs with the same step in
    // writerLoop: whichever of the two comes second in handshake_'s order
    // sees what the first did before it, so after a push (or the stop)
    // either this sees the writer's flag or the writer sees the queue.
    // REALTIME: runs on the timer thread; posts a semaphore, never locks, allocates or waits.
    void wakeWriter() {
        handshake_.fetch_add(1, std::memory_order_acq_rel);
        if (asleep_.load() && asleep_.exchange(false)) sem_post(&wake_);
    }

    void sleepUntilWoken() {
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
    }

    void writeHeader() {
        unsigned char header[kTrackStart];
        std::memcpy(header, "MThd", 4);
        PutBE(header + 4, 6, 4);
        PutBE(header + 8, 0, 2); // format 0
        PutBE(header + 10, 1, 2);
        PutBE(header + 12, kDivision, 2);
        std::memcpy(header + 14, "MTrk", 4);
        PutBE(header + 18, 0, 4);
        if (!file_.writeAt(0, header, sizeof header)) fail();
        unsigned char tempo[] = {0x00, 0xFF, 0x51, 0x03, 0, 0, 0};
        PutBE(tempo + 4, kTempoUs, 3);
        batch_.insert(batch_.end(), tempo, tempo + sizeof tempo);
        flush(0);
    }

    void writerLoop() {
        pthread_setname_np(pthread_self(), "recorder");
        for (;;) {
            asleep_.store(true);
            handshake_.fetch_add(1, std::memory_order_acq_rel);
            if (!queue_->ready() && !stop_.load()) {
                sleepUntilWoken(); // the waker cleared the flag
            } else if (!asleep_.exchange(false)) {
                sleepUntilWoken(); // a waker cleared it: take its post
            }
            if (stop_.load()) return;
            std::this_thread::sleep_for(kGatherTime);
            writeQueued();
        }
    }

    // Writes what is queued, a part at a time.
    void writeQueued() {
        while (drain())
            flush(0);
    }

    // Moves queued messages into the batch until it holds a part's worth;
    // true when there were any.
    bool drain() {
        bool any = false;
        Entry entry{};
        while (batch_.size() < kLargestWrite && queue_->pop(entry)) {
            any = true;
            auto length = static_cast<unsigned char>(entry.message >> 24);
            if (length & kSysExPiece) {
                addSysExPiece(entry);
                continue;
            }
            putDelta(entry.ms);
            unsigned char bytes[3] = {};
            for (unsigned i = 0; i < length && i < 3; ++i)
                bytes[i] = static_cast<unsigned char>(entry.message >> (8 * i));
            noteHeld(bytes, length);
            batch_.insert(batch_.end(), bytes, bytes + length);
        }
        return any;
    }

    // Follows the notes held; a message that ends every note of its channel
    // is preceded by their Note Offs (its delta already in the batch).
    void noteHeld(const unsigned char* bytes, unsigned length) {
        if (length < 3) return;
        const unsigned type = bytes[0] & 0xF0u, channel = bytes[0] & 0x0Fu, key = bytes[1];
        std::uint8_t& count = held_[channel][key];
        if (type == 0x90 && bytes[2] > 0) {
            if (count < 0xFF) ++count;
        } else if (type == 0x80 || type == 0x90) {
            if (count > 0) --count;
        } else if (type == 0xB0 && (key == 120 || key >= 123)) {
            putNoteOffs(channel, held_[channel]);
            held_[channel].fill(0);
        }
    }

    // A Note Off for every note `counts` holds on `channel`, each followed by
    // a delta of 0 (the event after them comes at the same time).
    void putNoteOffs(unsigned channel, const std::array<std::uint8_t, 128>& counts) {
        for (unsigned key = 0; key < 128; ++key)
            for (unsigned n = 0; n < counts[key]; ++n) {
                const unsigned char off[] = {static_cast<unsigned char>(0x80 | channel),
                                             static_cast<unsigned char>(key), kNoteOffVelocity,
                                             0x00};
                batch_.insert(batch_.end(), off, off + sizeof off);
            }
    }

    // Collects a system exclusive message; at its F7 the whole message goes
    // into the batch as an F0 event: F0, length, the bytes after F0.
    void addSysExPiece(const Entry& entry) {
        if (!AddSysExPiece(entry.message, sysEx_)) return;
        putDelta(entry.ms);
        batch_.push_back(0xF0);
        putQuantity(static_cast<std::uint32_t>(sysEx_.size() - 1));
        batch_.insert(batch_.end(), sysEx_.begin() + 1, sysEx_.end());
        sysEx_.clear();
    }

    // Delta time to `ms`; messages that arrive out of order (from two
    // threads) get a delta of 0.
    void putDelta(DWORD ms) {
        DWORD delta = ms - lastMs_;
        if (delta > 0x7FFFFFFF)
            delta = 0;
        else
            lastMs_ = ms;
        for (; delta > kMaxDelta; delta -= kMaxDelta) {
            putQuantity(kMaxDelta);
            const unsigned char emptyMarker[] = {0xFF, 0x06, 0x00};
            batch_.insert(batch_.end(), emptyMarker, emptyMarker + 3);
        }
        putQuantity(delta);
    }

    void putQuantity(std::uint32_t value) {
        unsigned char bytes[4];
        int n = 0;
        do {
            bytes[n++] = value & 0x7F;
            value >>= 7;
        } while (value != 0);
        while (n-- > 0)
            batch_.push_back(static_cast<unsigned char>(bytes[n] | (n > 0 ? 0x80 : 0)));
    }

    // Writes the batch, then the closing at `endMs` (0: the time of the last
    // message): Note Offs for the notes held and End of Track. The closing
    // stays out of `committed_`: the next batch is written over it.
    void flush(DWORD endMs) {
        if (failed_.load()) {
            batch_.clear();
            return;
        }
        const std::size_t events = batch_.size();
        putDelta(endMs ? endMs : lastMs_);
        for (unsigned channel = 0; channel < 16; ++channel)
            putNoteOffs(channel, held_[channel]);
        const unsigned char endOfTrack[] = {0xFF, 0x2F, 0x00};
        batch_.insert(batch_.end(), endOfTrack, endOfTrack + 3);
        if (committed_ + batch_.size() - kTrackStart <= UINT32_MAX) {
            unsigned char length[4];
            PutBE(length, static_cast<std::uint32_t>(committed_ + batch_.size() - kTrackStart), 4);
            if (file_.writeAt(committed_, batch_.data(), batch_.size()) &&
                file_.writeAt(kTrackLengthOffset, length, 4)) {
                committed_ += events;
                closing_.assign(batch_.begin() + static_cast<std::ptrdiff_t>(events), batch_.end());
            } else {
                fail();
            }
        }
        batch_.clear();
    }

    // The last good closing goes back over what the failed write left there,
    // and the file ends after it; the header still gives that length.
    void fail() {
        const std::string reason = file_.error() ? std::strerror(file_.error()) : "failed";
        unsigned char length[4];
        PutBE(length, static_cast<std::uint32_t>(committed_ + closing_.size() - kTrackStart), 4);
        if (committed_ >= kTrackStart) {
            file_.repair(committed_, closing_.data(), closing_.size(),
                         committed_ + closing_.size());
            file_.repair(kTrackLengthOffset, length, 4, committed_ + closing_.size());
        }
        failure_ = "recorder: writing " + file_.path() + " failed: " + reason;
        ReportWriteFailure(failure_);
        failed_.store(true, std::memory_order_release);
    }

    using Queue = BoundedQueue<Entry, 1u << 16>;
    const DWORD startMs_;
    std::unique_ptr<Queue> queue_;
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> asleep_{false};
    std::atomic<unsigned> handshake_{0};
    sem_t wake_;
    std::thread writer_;
    // Writer side.
    OutputFile file_;
    std::vector<unsigned char> batch_;
    std::vector<unsigned char> closing_; // what stands after `committed_`
    std::uint64_t committed_ = kTrackStart;
    std::array<std::array<std::uint8_t, 128>, 16> held_{};
    std::vector<unsigned char> sysEx_; // the system exclusive message being put together
    DWORD lastMs_ = 0;
    // Written once, before failed_ is set.
    std::string failure_;
    std::atomic<bool> failed_{false};
};

} // namespace

void ListRecorder(const DeviceSettings& settings, std::vector<Listing>& list) {
    bool defaultPath = settings.recorderFile.empty();
    std::string path =
        defaultPath ? DefaultOutputPath("quarn-recording", ".mid") : settings.recorderFile;
    const bool newFile = settings.newRecordingFiles;
    list.push_back({"MIDI Recorder", MOD_MIDIPORT, [path, defaultPath, newFile] {
                        return Recorder::open(path, defaultPath, newFile);
                    }});
}

} // namespace platform::devices
