// The built-in synth: FluidSynth with a General MIDI SoundFont.
//
// Live, a send only puts the message into a preallocated lock-free queue;
// the audio driver's thread applies the queued messages before it renders
// each buffer, so the sender never waits for the synth.
//
// With audio driver "file" the synth renders offline into a WAV file,
// following timeGetTime(): before a message is applied, the audio up to the
// current time is rendered. On the virtual clock the render is therefore
// exact and runs as fast as the machine allows.
#include "platform/mmsystem/devices/synth/synth.h"

#include "platform/mmsystem/devices/output_file.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fluidsynth.h>
#include <mutex>
#include <type_traits>
#include <unistd.h>

namespace platform::devices {
namespace {

constexpr const char* kSoundFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                       "/usr/share/sounds/sf2/TimGM6mb.sf2"};
constexpr int kChunkFrames = 4096;
constexpr std::uint32_t kWavHeaderBytes = 44;

std::string FindSoundFont(const DeviceSettings& settings) {
    if (!settings.soundFont.empty()) return settings.soundFont;
    for (const char* path : kSoundFonts)
        if (::access(path, R_OK) == 0) return path;
    return {};
}

// "FluidR3_GM" from "/usr/share/sounds/sf2/FluidR3_GM.sf2".
std::string BaseName(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsFileDriver(const std::string& driver) {
    return driver.size() == 4 && std::equal(driver.begin(), driver.end(), "file",
                                            [](char a, char b) { return (a | 0x20) == b; });
}

void QuietenFluidSynth() {
    static std::once_flag once;
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
}

// A 16-bit stereo WAV file whose sizes are filled in when it is finished.
class WavWriter {
  public:
    bool open(const std::string& path, bool defaultPath, int rate) {
        if (!file_.open(path, defaultPath)) return false;
        unsigned char header[kWavHeaderBytes] = {};
        std::memcpy(header, "RIFF", 4);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        PutLE(header + 16, 16, 4);
        PutLE(header + 20, 1, 2); // PCM
        PutLE(header + 22, 2, 2);
        PutLE(header + 24, static_cast<std::uint32_t>(rate), 4);
        PutLE(header + 28, static_cast<std::uint32_t>(rate) * 4, 4);
        PutLE(header + 32, 4, 2);
        PutLE(header + 34, 16, 2);
        std::memcpy(header + 36, "data", 4);
        file_.append(header, sizeof header);
        finish();
        return file_.good();
    }

    void write(std::int16_t* samples, int frames) {
        std::size_t bytes = static_cast<std::size_t>(frames) * 4;
        if (file_.size() + bytes > UINT32_MAX) return; // the format's limit
        if constexpr (std::endian::native == std::endian::big)
            for (int i = 0; i < frames * 2; ++i)
                samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(samples[i]) >> 8 |
                                                       static_cast<std::uint16_t>(samples[i]) << 8);
        file_.append(samples, bytes);
    }

    // Brings the sizes in the header up to date.
    void finish() {
        unsigned char size[4];
        PutLE(size, static_cast<std::uint32_t>(file_.size() - 8), 4);
        file_.writeAt(4, size, 4);
        PutLE(size, static_cast<std::uint32_t>(file_.size() - kWavHeaderBytes), 4);
        file_.writeAt(40, size, 4);
    }

    bool good() const { return file_.good(); }

  private:
    OutputFile file_;
};

class Synth : public OpenDevice {
  public:
    static std::unique_ptr<OpenDevice> open(const DeviceSettings& config,
                                            const std::string& soundFont) {
        QuietenFluidSynth();
        auto synth = std::unique_ptr<Synth>(new Synth);
        return synth->start(config, soundFont) ? std::move(synth) : nullptr;
    }

    ~Synth() override {
        if (driver_) delete_fluid_audio_driver(driver_);
        if (offline_) {
            std::lock_guard lock(renderMutex_);
            renderTo(frameAt(timeGetTime()));
            wav_.finish();
            if (!wav_.good()) std::fprintf(stderr, "synth: writing the WAV file failed\n");
        }
        if (auto lost = dropped_.load())
            std::fprintf(stderr, "synth: %llu messages lost (queue full)\n",
                         static_cast<unsigned long long>(lost));
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    // Offline (on the virtual clock, whose owner runs the timer calls) it renders here.
    // REALTIME: runs on the timer thread; live it only queues, never allocates, locks or waits.
    void send(const unsigned char* bytes, std::size_t length) override {
        DWORD message = PackMessage(bytes, length);
        if (offline_) {
            std::lock_guard lock(renderMutex_);
            renderTo(frameAt(timeGetTime()));
            apply(message);
        } else if (!queue_->push(message)) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    std::uint64_t lostMessages() const override { return dropped_.load(); }

    void renderUntil(DWORD untilMs) override {
        if (!offline_) return;
        std::lock_guard lock(renderMutex_);
        renderTo(frameAt(untilMs));
    }

  private:
    Synth() : queue_(std::make_unique<Queue>()) {}

    bool start(const DeviceSettings& config, const std::string& soundFont) {
        settings_ = new_fluid_settings();
        if (!settings_) return false;
        fluid_settings_setnum(settings_, "synth.gain", config.synthGain);
        bool fileDriver = IsFileDriver(config.audioDriver);
        if (!fileDriver && !config.audioDriver.empty() &&
            fluid_settings_setstr(settings_, "audio.driver", config.audioDriver.c_str()) !=
                FLUID_OK) {
            ReportOpenFailure("synth: unknown audio driver '" + config.audioDriver + "'");
            return false;
        }
        double rate = 44100;
        fluid_settings_getnum(settings_, "synth.sample-rate", &rate);
        rate_ = static_cast<int>(rate);
        // Anything but a readable SF2/SF3 file fails here at once; FluidSynth
        // would try every loader it has on it, for seconds.
        if (::access(soundFont.c_str(), R_OK) != 0 || !fluid_is_soundfont(soundFont.c_str())) {
            ReportOpenFailure("synth: " + soundFont + " is not a readable SoundFont");
            return false;
        }
        synth_ = new_fluid_synth(settings_);
        if (!synth_) return false;
        if (!loadSoundFont(soundFont)) {
            ReportOpenFailure("synth: cannot load SoundFont " + soundFont);
            return false;
        }
        if (fileDriver) {
            bool defaultPath = config.audioFile.empty();
            std::string path =
                defaultPath ? DefaultOutputPath("quarn-render", ".wav") : config.audioFile;
            if (!wav_.open(path, defaultPath, rate_)) {
                ReportOpenFailure("synth: cannot create " + path);
                return false;
            }
            startMs_ = timeGetTime();
            offline_ = true;
            return true;
        }
        // Last, as the driver starts calling back at once.
        driver_ = openAudioDriver();
        return driver_ != nullptr;
    }

    // Opens the audio output. Where there is none (no sound card, no sound
    // server) ALSA and FluidSynth would print a screenful of errors; they are
    // kept back and summed up in one line.
    fluid_audio_driver_t* openAudioDriver() {
        static char lastError[256];
        lastError[0] = '\0';
        snd_lib_error_set_handler(&ignoreAlsaError);
        fluid_log_function_t previous =
            fluid_set_log_function(FLUID_ERR, &keepLastError, lastError);
        fluid_audio_driver_t* driver = new_fluid_audio_driver2(settings_, &Synth::renderLive, this);
        fluid_set_log_function(FLUID_ERR, previous, nullptr);
        snd_lib_error_set_handler(nullptr);
        if (!driver)
            ReportOpenFailure(std::string("synth: no audio output could be opened (") +
                              (lastError[0] ? lastError : "unknown reason") + ")");
        return driver;
    }

    static void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

    static void keepLastError(int, const char* message, void* data) {
        std::snprintf(static_cast<char*>(data), 256, "%s", message);
    }

    // FluidSynth loads the samples with OpenMP tasks on every core; that
    // gains little over one thread and leaves a pool of idle threads behind
    // (which ThreadSanitizer, not seeing into OpenMP, also reports). The
    // load runs on this thread alone; the setting is restored after it.
    bool loadSoundFont(const std::string& path) {
        using GetThreads = int (*)();
        using SetThreads = void (*)(int);
        auto get = reinterpret_cast<GetThreads>(::dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
        auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
        int threads = get && set ? get() : 0;
        if (threads > 0) set(1);
        bool loaded = fluid_synth_sfload(synth_, path.c_str(), 1) != FLUID_FAILED;
        if (threads > 0) set(threads);
        return loaded;
    }

    // The audio driver's callback.
    static int renderLive(void* data, int length, int nfx, float* fx[], int nout, float* out[]) {
        auto* self = static_cast<Synth*>(data);
        DWORD message = 0;
        while (self->queue_->pop(message))
            self->apply(message);
        return fluid_synth_process(self->synth_, length, nfx, fx, nout, out);
    }

    void apply(DWORD message) {
        int status = message & 0xF0;
        int channel = message & 0x0F;
        int data1 = (message >> 8) & 0x7F;
        int data2 = (message >> 16) & 0x7F;
        switch (status) {
        case 0x80:
            fluid_synth_noteoff(synth_, channel, data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth_, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, channel, data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
            break;
        default:
            if ((message & 0xFF) == 0xFF) fluid_synth_system_reset(synth_);
            break; // clock, start, stop and the like mean nothing to a synth
        }
    }

    // The frame that timeGetTime() == ms stands for; times before the start
    // (and the rendered position) give the rendered position.
    std::uint64_t frameAt(DWORD ms) const {
        DWORD elapsed = ms - startMs_;
        if (elapsed > 0x7FFFFFFF) return framesDone_;
        return static_cast<std::uint64_t>(elapsed) * static_cast<std::uint64_t>(rate_) / 1000;
    }

    // With renderMutex_ held.
    void renderTo(std::uint64_t frame) {
        while (framesDone_ < frame) {
            int frames =
                static_cast<int>(std::min<std::uint64_t>(kChunkFrames, frame - framesDone_));
            fluid_synth_write_s16(synth_, frames, chunk_, 0, 2, chunk_, 1, 2);
            wav_.write(chunk_, frames);
            framesDone_ += static_cast<std::uint64_t>(frames);
        }
    }

    using Queue = BoundedQueue<DWORD, 8192>;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    std::unique_ptr<Queue> queue_;
    std::atomic<std::uint64_t> dropped_{0};
    int rate_ = 44100;
    bool offline_ = false; // rendering into wav_, which is open
    // Offline rendering.
    std::mutex renderMutex_;
    WavWriter wav_;
    DWORD startMs_ = 0;
    std::uint64_t framesDone_ = 0;
    std::int16_t chunk_[kChunkFrames * 2] = {};
};

} // namespace
} // namespace platform::devices

void QuarnListSynth(const platform::DeviceSettings& settings,
                    std::vector<platform::devices::Listing>& list) {
    using namespace platform::devices;
    std::string soundFont = FindSoundFont(settings);
    if (soundFont.empty()) return;
    list.push_back({"Built-in Synth (" + BaseName(soundFont) + ")", MOD_SWSYNTH,
                    [settings, soundFont] { return Synth::open(settings, soundFont); }});
}

static_assert(std::is_same_v<decltype(&QuarnListSynth), platform::devices::ListFunction>);
