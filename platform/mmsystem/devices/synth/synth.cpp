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
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fluidsynth.h>
#include <mutex>
#include <pthread.h>
#include <sndfile.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace platform::devices {
namespace {

constexpr int kChunkFrames = 4096;
constexpr std::uint32_t kWavHeaderBytes = 44;

std::string FindSoundFont(const DeviceSettings& settings) {
    return settings.soundFont.empty() ? FirstInstalledSoundFont() : settings.soundFont;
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
// Where the offline synth writes its audio: 16-bit stereo frames.
class AudioWriter {
  public:
    virtual ~AudioWriter() = default;
    virtual void write(std::int16_t* samples, int frames) = 0;
    // Brings the file up to date (at the end: finishes it).
    virtual void finish() = 0;
    virtual bool good() const = 0;
};

class WavWriter : public AudioWriter {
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

    void write(std::int16_t* samples, int frames) override {
        std::size_t bytes = static_cast<std::size_t>(frames) * 4;
        if (file_.size() + bytes > UINT32_MAX) return; // the format's limit
        if constexpr (std::endian::native == std::endian::big)
            for (int i = 0; i < frames * 2; ++i)
                samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(samples[i]) >> 8 |
                                                       static_cast<std::uint16_t>(samples[i]) << 8);
        file_.append(samples, bytes);
    }

    // Brings the sizes in the header up to date.
    void finish() override {
        unsigned char size[4];
        PutLE(size, static_cast<std::uint32_t>(file_.size() - 8), 4);
        file_.writeAt(4, size, 4);
        PutLE(size, static_cast<std::uint32_t>(file_.size() - kWavHeaderBytes), 4);
        file_.writeAt(40, size, 4);
    }

    bool good() const override { return file_.good(); }

  private:
    OutputFile file_;
};

// FLAC or Ogg Vorbis through libsndfile, into a file opened as the WAV
// file is.
class SoundFileWriter : public AudioWriter {
  public:
    bool open(const std::string& path, bool defaultPath, int rate, int format) {
        if (!file_.open(path, defaultPath)) return false;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = format;
        sound_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, 0);
        return sound_ != nullptr;
    }
    ~SoundFileWriter() override { finish(); }

    void write(std::int16_t* samples, int frames) override {
        if (sound_ && sf_writef_short(sound_, samples, frames) != frames) good_ = false;
    }
    void finish() override {
        if (sound_ && sf_close(sound_) != 0) good_ = false;
        sound_ = nullptr;
    }
    bool good() const override { return good_ && file_.good(); }

  private:
    OutputFile file_;
    SNDFILE* sound_ = nullptr;
    bool good_ = true;
};

// libsndfile's format for a file: the setting, else the extension; 0 for WAV.
int SoundFileFormat(const std::string& format, const std::string& path) {
    std::string kind = format;
    if (kind.empty()) {
        std::string extension =
            path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.') + 1);
        for (char& c : extension)
            c = static_cast<char>(c | 0x20);
        kind = extension == "oga" ? "ogg" : extension;
    }
    if (kind == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (kind == "ogg") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    return 0;
}

// The writer for the settings' file and format; null, said why, when the
// file cannot be made.
std::unique_ptr<AudioWriter> OpenAudioWriter(const DeviceSettings& config, int rate) {
    bool defaultPath = config.audioFile.empty();
    std::string path = defaultPath ? DefaultOutputPath("quarn-render", ".wav") : config.audioFile;
    if (int format = SoundFileFormat(config.audioFormat, path)) {
        auto writer = std::make_unique<SoundFileWriter>();
        if (writer->open(path, defaultPath, rate, format)) return writer;
    } else {
        auto writer = std::make_unique<WavWriter>();
        if (writer->open(path, defaultPath, rate)) return writer;
    }
    ReportOpenFailure("synth: cannot create " + path);
    return nullptr;
}

// One FluidSynth instance with its SoundFont loaded.
struct Sound {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string soundFont;
    ~Sound() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

void ApplySoundSettings(fluid_synth_t* synth, const DeviceSettings& config) {
    fluid_synth_set_gain(synth, static_cast<float>(config.synthGain));
    fluid_synth_reverb_on(synth, -1, config.reverb);
    fluid_synth_set_reverb_group_roomsize(synth, -1, config.reverbRoom);
    fluid_synth_set_reverb_group_level(synth, -1, config.reverbLevel);
    fluid_synth_chorus_on(synth, -1, config.chorus);
    fluid_synth_set_chorus_group_level(synth, -1, config.chorusLevel);
    fluid_synth_set_polyphony(synth, config.polyphony);
}

// FluidSynth loads the samples with OpenMP tasks on every core; that
// gains little over one thread and leaves a pool of idle threads behind
// (which ThreadSanitizer, not seeing into OpenMP, also reports). The
// load runs on this thread alone; the setting is restored after it.
bool LoadSoundFontAlone(fluid_synth_t* synth, const std::string& path) {
    using GetThreads = int (*)();
    using SetThreads = void (*)(int);
    auto get = reinterpret_cast<GetThreads>(::dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
    auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    int threads = get && set ? get() : 0;
    if (threads > 0) set(1);
    bool loaded = fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED;
    if (threads > 0) set(threads);
    return loaded;
}

// Why `soundFont` cannot be loaded, found at once; empty when it may be.
// Anything but a readable SF2/SF3 file fails here; FluidSynth would try
// every loader it has on it, for seconds.
std::string SoundFontProblem(const std::string& soundFont) {
    if (::access(soundFont.c_str(), R_OK) != 0)
        return "SoundFont " + soundFont + ": " + std::strerror(errno);
    if (!fluid_is_soundfont(soundFont.c_str()))
        return "SoundFont " + soundFont + ": not an SF2 or SF3 SoundFont";
    return {};
}

// A synth with `soundFont` loaded and the settings applied; null, with the
// reason in `problem`, when the SoundFont cannot be used.
std::unique_ptr<Sound> LoadSound(const DeviceSettings& config, const std::string& soundFont,
                                 std::string& problem) {
    problem = SoundFontProblem(soundFont);
    if (!problem.empty()) return nullptr;
    auto sound = std::make_unique<Sound>();
    sound->soundFont = soundFont;
    sound->settings = new_fluid_settings();
    if (sound->settings) sound->synth = new_fluid_synth(sound->settings);
    if (!sound->synth) {
        problem = "FluidSynth cannot start";
        return nullptr;
    }
    if (!LoadSoundFontAlone(sound->synth, soundFont)) {
        problem = "cannot load SoundFont " + soundFont;
        return nullptr;
    }
    ApplySoundSettings(sound->synth, config);
    return sound;
}

// The state a channel keeps across a change of SoundFont: its bank and
// program, the controllers that shape its sound, its pitch bend.
void CarryChannels(fluid_synth_t* from, fluid_synth_t* to) {
    static constexpr int kControllers[] = {1, 7, 10, 11, 64, 71, 72, 73, 74, 91, 93};
    for (int channel = 0; channel < 16; ++channel) {
        int font = 0, bank = 0, program = 0, value = 0;
        if (fluid_synth_get_program(from, channel, &font, &bank, &program) == FLUID_OK) {
            fluid_synth_bank_select(to, channel, bank);
            fluid_synth_program_change(to, channel, program);
        }
        for (int controller : kControllers)
            if (fluid_synth_get_cc(from, channel, controller, &value) == FLUID_OK)
                fluid_synth_cc(to, channel, controller, value);
        if (fluid_synth_get_pitch_bend(from, channel, &value) == FLUID_OK)
            fluid_synth_pitch_bend(to, channel, value);
    }
}

void SetThreadName(std::thread& thread, const char* name) {
    pthread_setname_np(thread.native_handle(), name);
}

// A message and the time it was sent, for the offline render.
struct Timed {
    DWORD ms;
    DWORD message;
};

// The synth. Its SoundFont loads on the "sf-load" thread, which also takes
// later changes of the settings; the window never waits for a load. Live,
// the audio driver opens once the first SoundFont is there; the driver's
// callback applies queued messages and, when a new SoundFont has loaded,
// moves over to it, letting the notes of the old one ring out.
//
// Offline (audio driver "file"): on the virtual clock, the sender's thread
// renders before each message (exact and as fast as the machine allows);
// on the real clock, sends queue with their time and the "synth" thread
// renders as time passes, a little behind it, so that every message lands
// on its own millisecond.
class Synth : public OpenDevice {
  public:
    static std::unique_ptr<OpenDevice> open(const DeviceSettings& config,
                                            const std::string& soundFont) {
        QuietenFluidSynth();
        auto synth = std::unique_ptr<Synth>(new Synth(config));
        return synth->start(soundFont) ? std::move(synth) : nullptr;
    }

    ~Synth() override {
        {
            std::lock_guard lock(requestMutex_);
            stopping_ = true;
        }
        requestChanged_.notify_all();
        if (loader_.joinable()) loader_.join();
        if (driver_) delete_fluid_audio_driver(driver_);
        if (renderer_.joinable()) renderer_.join();
        if (audio_) {
            std::lock_guard lock(renderMutex_);
            renderQueued(timeGetTime());
            renderTo(frameAt(timeGetTime()));
            audio_->finish();
            if (!audio_->good()) std::fprintf(stderr, "synth: writing the audio file failed\n");
        }
        if (auto lost = dropped_.load())
            std::fprintf(stderr, "synth: %llu messages lost (queue full)\n",
                         static_cast<unsigned long long>(lost));
        delete pending_.exchange(nullptr);
        delete fading_;
        delete retired_.exchange(nullptr);
        delete current_.load();
        if (driverSettings_) delete_fluid_settings(driverSettings_);
    }

    // Offline on the virtual clock, whose owner runs the timer calls, it
    // renders here.
    // REALTIME: runs on the timer thread; it only queues, never allocates, locks or waits.
    void send(const unsigned char* bytes, std::size_t length) override {
        DWORD message = PackMessage(bytes, length);
        if (inlineRender_) {
            std::lock_guard lock(renderMutex_);
            renderTo(frameAt(timeGetTime()));
            apply(current_.load(std::memory_order_relaxed)->synth, message);
        } else if (offline_) {
            if (!timedQueue_->push(Timed{timeGetTime(), message}))
                dropped_.fetch_add(1, std::memory_order_relaxed);
        } else if (!queue_->push(message)) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // A synth that a change of SoundFont replaced is deleted under the
    // request lock: holding it, the one read here stays.
    void sendLong(const unsigned char* bytes, std::size_t length) override {
        std::lock_guard request(requestMutex_);
        std::lock_guard lock(renderMutex_);
        if (Sound* sound = current_.load())
            fluid_synth_sysex(sound->synth, reinterpret_cast<const char*>(bytes + 1),
                              static_cast<int>(length - 2), nullptr, nullptr, nullptr, 0);
    }

    std::uint64_t lostMessages() const override { return dropped_.load(); }
    bool lost() const override { return failed_.load(); }
    bool loading() const override { return loading_.load(); }

    std::string takeProblem() override {
        std::lock_guard lock(requestMutex_);
        return std::exchange(problem_, {});
    }

    void configure(const DeviceSettings& config) override {
        {
            std::lock_guard lock(requestMutex_);
            request_ = config;
            request_.soundFont = FindSoundFont(config);
            requested_ = true;
            loading_.store(request_.soundFont != loadedFont_);
        }
        requestChanged_.notify_all();
    }

    void renderUntil(DWORD untilMs) override {
        if (!offline_) return;
        std::lock_guard lock(renderMutex_);
        renderQueued(untilMs);
        renderTo(frameAt(untilMs));
    }

  private:
    explicit Synth(const DeviceSettings& config)
        : config_(config), queue_(std::make_unique<Queue>()),
          timedQueue_(std::make_unique<TimedQueue>()) {}

    bool start(const std::string& soundFont) {
        driverSettings_ = new_fluid_settings();
        if (!driverSettings_) return false;
        bool fileDriver = IsFileDriver(config_.audioDriver);
        if (!fileDriver && !config_.audioDriver.empty() &&
            fluid_settings_setstr(driverSettings_, "audio.driver", config_.audioDriver.c_str()) !=
                FLUID_OK) {
            ReportOpenFailure("synth: unknown audio driver '" + config_.audioDriver + "'");
            return false;
        }
        double rate = 44100;
        fluid_settings_getnum(driverSettings_, "synth.sample-rate", &rate);
        rate_ = static_cast<int>(rate);
        if (std::string problem = SoundFontProblem(soundFont); !problem.empty()) {
            ReportOpenFailure("synth: " + problem);
            return false;
        }
        offline_ = fileDriver;
        // Live, the audio output opens at once (and plays silence until the
        // SoundFont is there), so that a missing one fails the open.
        if (!offline_) {
            std::string reason;
            driver_ = openAudioDriver(reason);
            if (!driver_) {
                ReportOpenFailure(reason);
                return false;
            }
        }
        // On the virtual clock nobody waits for a window: the SoundFont
        // loads here, and the sender renders.
        if (platform::VirtualClockActive()) {
            std::string problem;
            std::unique_ptr<Sound> sound = LoadSound(config_, soundFont, problem);
            if (!sound) {
                ReportOpenFailure("synth: " + problem);
                return false;
            }
            loadedFont_ = soundFont;
            current_.store(sound.release());
            inlineRender_ = offline_;
            return !offline_ || openWav();
        }
        if (offline_ && !openWav()) return false;
        loading_.store(true);
        loader_ = std::thread([this, soundFont] { loaderLoop(soundFont); });
        SetThreadName(loader_, "sf-load");
        return true;
    }

    bool openWav() {
        audio_ = OpenAudioWriter(config_, rate_);
        startMs_ = timeGetTime();
        return audio_ != nullptr;
    }

    // The first load, the audio output or the render thread, then the
    // changes of the settings as they are asked for.
    void loaderLoop(std::string soundFont) {
        std::string problem;
        std::unique_ptr<Sound> sound = LoadSound(config_, soundFont, problem);
        if (!sound) {
            fail("synth: " + problem);
            return;
        }
        current_.store(sound.release());
        {
            std::lock_guard lock(requestMutex_);
            loadedFont_ = soundFont;
        }
        if (offline_) {
            renderer_ = std::thread([this] { renderLoop(); });
            SetThreadName(renderer_, "synth");
        }
        for (;;) {
            DeviceSettings config;
            {
                std::unique_lock lock(requestMutex_);
                if (!requested_) loading_.store(false);
                requestChanged_.wait(lock, [this] { return requested_ || stopping_; });
                if (stopping_) return;
                config = request_;
                requested_ = false;
            }
            takeUp(config);
        }
    }

    // Marks the device as failed for good, with the reason.
    void fail(const std::string& reason) {
        std::fprintf(stderr, "MIDI device: %s\n", reason.c_str());
        {
            std::lock_guard lock(requestMutex_);
            problem_ = reason;
        }
        failed_.store(true);
        loading_.store(false);
    }

    // New settings: the effects apply to the synth that plays; a new
    // SoundFont is loaded beside it and takes over, or is named and dropped.
    void takeUp(const DeviceSettings& config) {
        Sound* playing = current_.load();
        if (config.soundFont == playing->soundFont) {
            ApplySoundSettings(playing->synth, config);
            return;
        }
        std::string problem;
        std::unique_ptr<Sound> next = LoadSound(config, config.soundFont, problem);
        std::lock_guard lock(requestMutex_);
        if (!next) {
            problem_ = problem + "; " + BaseName(playing->soundFont) + " stays";
            ApplySoundSettings(playing->synth, config);
            return;
        }
        loadedFont_ = config.soundFont;
        if (offline_) {
            std::lock_guard render(renderMutex_);
            fluid_synth_all_sounds_off(playing->synth, -1);
            CarryChannels(playing->synth, next->synth);
            current_.store(next.release());
            delete playing;
            return;
        }
        // The audio callback takes it up; the old synth comes back once its
        // notes have rung out.
        pending_.store(next.release());
        for (int waited = 0; waited < 500 && !retired_.load() && !stopping_; ++waited)
            requestChanged_.wait_for(requestMutex_, std::chrono::milliseconds(10));
        delete retired_.exchange(nullptr);
    }

    // Opens the audio output. Where there is none (no sound card, no sound
    // server) ALSA and FluidSynth would print a screenful of errors; they are
    // kept back and summed up in one line.
    fluid_audio_driver_t* openAudioDriver(std::string& problem) {
        static char lastError[256];
        lastError[0] = '\0';
        snd_lib_error_set_handler(&ignoreAlsaError);
        fluid_log_function_t previous =
            fluid_set_log_function(FLUID_ERR, &keepLastError, lastError);
        fluid_audio_driver_t* driver =
            new_fluid_audio_driver2(driverSettings_, &Synth::renderLive, this);
        fluid_set_log_function(FLUID_ERR, previous, nullptr);
        snd_lib_error_set_handler(nullptr);
        if (!driver)
            problem = std::string("synth: no audio output could be opened (") +
                      (lastError[0] ? lastError : "unknown reason") + ")";
        return driver;
    }

    static void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

    static void keepLastError(int, const char* message, void* data) {
        std::snprintf(static_cast<char*>(data), 256, "%s", message);
    }

    // The audio driver's callback.
    static int renderLive(void* data, int length, int nfx, float* fx[], int nout, float* out[]) {
        // The audio driver's thread is FluidSynth's: it gets its name at its
        // first call, so that top -H and a profiler tell it apart.
        thread_local bool named = false;
        if (!named) {
            pthread_setname_np(pthread_self(), "synth-audio");
            named = true;
        }
        auto* self = static_cast<Synth*>(data);
        Sound* sound = self->current_.load(std::memory_order_acquire);
        DWORD message = 0;
        if (!sound) { // still loading: what was sent waits in the queue
            for (int i = 0; i < nout; ++i)
                std::fill(out[i], out[i] + length, 0.0f);
            return 0;
        }
        if (!self->fading_) {
            if (Sound* next = self->pending_.exchange(nullptr)) {
                CarryChannels(sound->synth, next->synth);
                fluid_synth_all_notes_off(sound->synth, -1);
                self->fading_ = sound;
                self->fadeFrames_ = 0;
                self->current_.store(next);
                sound = next;
            }
        }
        while (self->queue_->pop(message))
            apply(sound->synth, message);
        int result = fluid_synth_process(sound->synth, length, nfx, fx, nout, out);
        if (self->fading_) {
            fluid_synth_process(self->fading_->synth, length, nfx, fx, nout, out);
            self->fadeFrames_ += length;
            if (fluid_synth_get_active_voice_count(self->fading_->synth) == 0 ||
                self->fadeFrames_ > 2 * self->rate_) {
                self->retired_.store(self->fading_);
                self->fading_ = nullptr;
            }
        }
        return result;
    }

    static void apply(fluid_synth_t* synth, DWORD message) {
        int status = message & 0xF0;
        int channel = message & 0x0F;
        int data1 = (message >> 8) & 0x7F;
        int data2 = (message >> 16) & 0x7F;
        switch (status) {
        case 0x80:
            fluid_synth_noteoff(synth, channel, data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth, channel, data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
            break;
        default:
            if ((message & 0xFF) == 0xFF) fluid_synth_system_reset(synth);
            break; // clock, start, stop and the like mean nothing to a synth
        }
    }

    // The "synth" thread: renders what was sent, a little behind the clock.
    void renderLoop() {
        for (;;) {
            {
                std::unique_lock lock(requestMutex_);
                requestChanged_.wait_for(lock, kRenderPeriod, [this] { return stopping_; });
                if (stopping_) return;
            }
            std::lock_guard lock(renderMutex_);
            DWORD until = timeGetTime() - kRenderLagMs;
            renderQueued(until);
            renderTo(frameAt(until));
        }
    }

    // With renderMutex_ held: applies the queued messages sent up to
    // `untilMs`, each after the audio up to its time.
    void renderQueued(DWORD untilMs) {
        Sound* sound = current_.load();
        if (!sound) return;
        while (holding_ || timedQueue_->pop(held_)) {
            holding_ = static_cast<std::int32_t>(held_.ms - untilMs) > 0;
            if (holding_) return;
            renderTo(frameAt(held_.ms));
            apply(sound->synth, held_.message);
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
        Sound* sound = current_.load();
        if (!sound) return;
        fluid_synth_t* synth = sound->synth;
        while (framesDone_ < frame) {
            int frames =
                static_cast<int>(std::min<std::uint64_t>(kChunkFrames, frame - framesDone_));
            fluid_synth_write_s16(synth, frames, chunk_, 0, 2, chunk_, 1, 2);
            audio_->write(chunk_, frames);
            framesDone_ += static_cast<std::uint64_t>(frames);
        }
    }

    static constexpr auto kRenderPeriod = std::chrono::milliseconds(50);
    static constexpr DWORD kRenderLagMs = 100;
    using Queue = BoundedQueue<DWORD, 8192>;
    using TimedQueue = BoundedQueue<Timed, 1u << 15>;
    const DeviceSettings config_;
    fluid_settings_t* driverSettings_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    std::unique_ptr<Queue> queue_;
    std::unique_ptr<TimedQueue> timedQueue_;
    std::atomic<std::uint64_t> dropped_{0};
    int rate_ = 44100;
    bool offline_ = false;      // rendering into audio_
    bool inlineRender_ = false; // offline on the virtual clock: the sender renders
    // The synth that plays; changed only by the audio callback (live) or
    // under renderMutex_ (offline), deleted by whoever replaced it.
    std::atomic<Sound*> current_{nullptr};
    std::atomic<Sound*> pending_{nullptr}; // loaded, for the audio callback to take up
    std::atomic<Sound*> retired_{nullptr}; // rung out, for the loader to delete
    Sound* fading_ = nullptr;              // the audio callback's
    int fadeFrames_ = 0;
    std::atomic<bool> loading_{false};
    std::atomic<bool> failed_{false};
    // The loader's requests.
    std::mutex requestMutex_;
    std::condition_variable_any requestChanged_;
    DeviceSettings request_;
    bool requested_ = false;
    bool stopping_ = false;
    std::string loadedFont_;
    std::string problem_;
    std::thread loader_;
    std::thread renderer_;
    // Offline rendering.
    std::mutex renderMutex_;
    std::unique_ptr<AudioWriter> audio_;
    DWORD startMs_ = 0;
    std::uint64_t framesDone_ = 0;
    Timed held_{}; // popped, not yet due
    bool holding_ = false;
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
