// The recorder: writes every channel message it receives, with its time, to
// a Standard MIDI File (format 0, one track). The division is 500 ticks per
// quarter note at the default tempo of 500000 us, so a tick is a millisecond
// since the device was opened.
//
// A send only puts the message and its time into a preallocated lock-free
// queue; a writer thread drains the queue into the file. After every batch
// the track length in the header is brought up to date, so the file stays
// readable while recording.
#include "platform/mmsystem/devices/recorder/recorder.h"

#include "platform/mmsystem/devices/output_file.h"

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
constexpr std::uint32_t kMaxDelta = 0x0FFFFFFF;  // largest variable-length quantity
constexpr auto kWriterPeriod = std::chrono::milliseconds(5);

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
        writer_.join();
        drain();
        DWORD endMs = timeGetTime() - startMs_;
        putDelta(endMs);
        const unsigned char endOfTrack[] = {0xFF, 0x2F, 0x00};
        batch_.insert(batch_.end(), endOfTrack, endOfTrack + 3);
        flush();
        if (auto lost = dropped_.load())
            std::fprintf(stderr, "recorder: %llu messages lost (queue full)\n",
                         static_cast<unsigned long long>(lost));
        if (!file_.good()) std::fprintf(stderr, "recorder: writing the file failed\n");
    }

    // REALTIME: runs on the timer thread; queues the message, never allocates, locks or waits.
    void send(const unsigned char* bytes, std::size_t length) override {
        // A song's file holds its channel messages: clock and transport
        // bytes (and other system messages) are the player's, and its ticks
        // take their place.
        if (length == 0 || bytes[0] >= 0xF0) return;
        DWORD message = PackMessage(bytes, length) | static_cast<DWORD>(length) << 24;
        if (!queue_->push(Entry{timeGetTime() - startMs_, message}))
            dropped_.fetch_add(1, std::memory_order_relaxed);
    }

    // A system exclusive message goes through the queue in pieces of up to
    // three bytes (length byte with kSysExPiece set), so that it keeps its
    // place among the channel messages; the writer puts it together again.
    void sendLong(const unsigned char* bytes, std::size_t length) override {
        const DWORD ms = timeGetTime() - startMs_;
        ForEachSysExPiece(bytes, length, [&](DWORD piece) {
            if (!queue_->push(Entry{ms, piece})) dropped_.fetch_add(1, std::memory_order_relaxed);
        });
    }

    std::uint64_t lostMessages() const override { return dropped_.load(); }
    std::string outputPath() const override { return file_.path(); }

  private:
    Recorder() : startMs_(timeGetTime()), queue_(std::make_unique<Queue>()) {
        batch_.reserve(64 * 1024);
    }

    void writeHeader() {
        unsigned char header[14 + 8];
        std::memcpy(header, "MThd", 4);
        PutBE(header + 4, 6, 4);
        PutBE(header + 8, 0, 2); // format 0
        PutBE(header + 10, 1, 2);
        PutBE(header + 12, kDivision, 2);
        std::memcpy(header + 14, "MTrk", 4);
        PutBE(header + 18, 0, 4);
        file_.append(header, sizeof header);
        unsigned char tempo[] = {0x00, 0xFF, 0x51, 0x03, 0, 0, 0};
        PutBE(tempo + 4, kTempoUs, 3);
        batch_.insert(batch_.end(), tempo, tempo + sizeof tempo);
        flush();
    }

    void writerLoop() {
        while (!stop_.load()) {
            std::this_thread::sleep_for(kWriterPeriod);
            if (drain()) flush();
        }
    }

    // Moves the queued messages into the batch; true when there were any.
    bool drain() {
        bool any = false;
        Entry entry{};
        while (queue_->pop(entry)) {
            any = true;
            auto length = static_cast<unsigned char>(entry.message >> 24);
            if (length & kSysExPiece) {
                addSysExPiece(entry);
                continue;
            }
            putDelta(entry.ms);
            for (unsigned i = 0; i < length; ++i)
                batch_.push_back(static_cast<unsigned char>(entry.message >> (8 * i)));
        }
        return any;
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

    void flush() {
        if (batch_.empty()) return;
        if (file_.size() + batch_.size() <= UINT32_MAX) {
            file_.append(batch_.data(), batch_.size());
            unsigned char length[4];
            PutBE(length, static_cast<std::uint32_t>(file_.size() - kTrackLengthOffset - 4), 4);
            file_.writeAt(kTrackLengthOffset, length, 4);
        }
        batch_.clear();
    }

    using Queue = BoundedQueue<Entry, 1u << 16>;
    const DWORD startMs_;
    std::unique_ptr<Queue> queue_;
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> stop_{false};
    std::thread writer_;
    // Writer side.
    OutputFile file_;
    std::vector<unsigned char> batch_;
    std::vector<unsigned char> sysEx_; // the system exclusive message being put together
    DWORD lastMs_ = 0;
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
