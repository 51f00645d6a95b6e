// Multimedia services: the millisecond clock, periodic timers and MIDI output
// devices (built-in synth, recorder, system MIDI ports).
#pragma once

#include "platform/win_types.h"

#include <string>
#include <unistd.h>
#include <vector>

using MMRESULT = UINT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;

using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);

// Milliseconds of the monotonic clock (or of the virtual clock), wrapping.
DWORD timeGetTime();
// Starts a timer; its first call comes `delayMs` after this call, then one
// every `delayMs` (periodic). Returns a nonzero id, never reused, or 0.
UINT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags);
// Kills a timer. From another thread it returns only when no callback of the
// timer runs or will follow; from inside the timer's own callback it does
// not wait. TIMERR_NOCANDO for an unknown or already killed id.
MMRESULT timeKillEvent(UINT timerId);
MMRESULT timeBeginPeriod(UINT resolutionMs);
MMRESULT timeEndPeriod(UINT resolutionMs);

namespace platform {
// The virtual clock: time moves only when the message loop of the thread that
// enabled it is idle, straight to the next timer deadline (multimedia timers
// and window timers), whose callbacks then run on that thread. Call before
// any timer is created: with timers (or window timers) alive the clock is
// left as it is, a line goes to stderr and the result is false. Calling it
// again restarts the virtual clock at `startMs`.
bool UseVirtualClock(DWORD startMs = 0);
// Back to the monotonic clock (tests that mix both); same rule as above.
bool UseRealClock();
bool VirtualClockActive();
// Advances the virtual clock to the next deadline and runs what is due.
// Returns false when no timer is pending.
bool AdvanceVirtualClock();
// Advances the virtual clock step by step up to `targetMs` (inclusive),
// dispatching the calling thread's posted messages before each step and
// after the last one; the clock then reads `targetMs`.
void RunVirtualClockUntil(DWORD targetMs);

// Timers alive (not killed, one-shots not yet called), for tests.
int ActiveTimerCount();
// timeBeginPeriod requests not yet ended, for tests.
int TimerPeriodsBegun();
// The exact deadline (nanoseconds of CLOCK_MONOTONIC, or of the virtual
// clock) of the timer call running on the calling thread; 0 outside one.
// For benchmarks that measure lateness.
std::uint64_t TimerCallDeadlineNs();
// True when the timer service thread runs with real-time priority
// (SCHED_FIFO); otherwise it runs with a timer slack of 1 ns.
bool TimerServiceRealtime();
// From inside a periodic timer's callback: the timer's calls before the
// first one whose timeGetTime() reads `ms` or later would have nothing to
// do, so the service leaves them out and its thread sleeps through them.
// The calls that remain come on the timer's period, each in the
// millisecond it would have come in anyway. Applies to the call running on
// the calling thread only; outside a callback it does nothing.
void SkipTimerCallsUntil(DWORD ms);
// Whether the service leaves such calls out (on by default); off, every
// timer is called every period, for tests and benchmarks that compare.
void AllowTimerCallSkips(bool allow);
// Timer calls made since the process started (service thread and virtual
// clock alike), for tests and benchmarks.
std::uint64_t TimerCallsMade();
} // namespace platform

// MIDI output.
constexpr int MAXPNAMELEN = 64;

struct MIDIOUTCAPS {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    char szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};

constexpr WORD MOD_MIDIPORT = 1;
constexpr WORD MOD_SYNTH = 2;
constexpr WORD MOD_SWSYNTH = 7;

constexpr DWORD CALLBACK_NULL = 0;

// The number of devices: the built-in synth (when a SoundFont is found), the
// recorder, then the system's MIDI ports. Without ConfigureMidiDevices the
// default settings are used.
UINT midiOutGetNumDevs();
// Fills at most `capsSize` bytes of the record; szPname is zero-terminated.
MMRESULT midiOutGetDevCaps(UINT deviceId, MIDIOUTCAPS* caps, UINT capsSize);
// Opens a device (callback, instance and flags are ignored). A device has one
// handle at a time: MMSYSERR_ALLOCATED while it is open. A device that cannot
// start gives MMSYSERR_ERROR and a null handle.
MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
// Closes the handle; waits for sends to it that are in progress on other
// threads, so none reaches the device afterwards.
MMRESULT midiOutClose(HMIDIOUT handle);
// Sends a packed message (status + data1 * 256 + data2 * 65536): one byte for
// real-time messages, two for program change and channel pressure, three for
// the other channel messages; data bytes go out as 7-bit values. Safe from
// the timer thread and from several threads at once: never allocates, locks
// or waits (live devices queue what they are sent, and a full queue drops the
// message and counts it, see MidiOutLostMessages; only the synth rendering
// offline works on the sender's thread). Handle 0 or a closed handle: MMSYSERR_INVALHANDLE;
// a status byte below 0x80 or system exclusive: MMSYSERR_INVALPARAM; nothing
// is sent either way.
MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message);

// A buffer of a long message (system exclusive), as midiOutLongMsg takes it.
struct MIDIHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
};
constexpr DWORD MHDR_DONE = 1;
constexpr DWORD MHDR_PREPARED = 2;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);
// Sends one whole system exclusive message (F0 ... F7) of a prepared header
// and marks it done; not from the timer thread (devices may lock or wait).
// A buffer that is not one such message: MMSYSERR_INVALPARAM.
MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);

namespace platform {

// The General MIDI SoundFont the synth plays when none is set: the first of
// Debian's that is installed (fluid-soundfont-gm, timgm6mb-soundfont), or
// empty.
inline std::string FirstInstalledSoundFont() {
    for (const char* path :
         {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (::access(path, R_OK) == 0) return path;
    return {};
}

// Device settings, from section "Devices" of the profile or set by a tool.
// Default files lie in $XDG_RUNTIME_DIR, else in /tmp with the user id in the
// name (quarn-recording-1000.mid).
struct DeviceSettings {
    std::string soundFont;   // empty: the first installed GM SoundFont
    std::string audioDriver; // empty: FluidSynth's default; "file" renders to audioFile
    std::string audioFile;   // WAV written with audio driver "file" (empty: quarn-render.wav)
    // The format of audioFile: "wav", "flac" or "ogg" (Ogg Vorbis); empty:
    // from its extension (.flac, .ogg or .oga), else WAV.
    std::string audioFormat;
    std::string recorderFile; // Standard MIDI File of the recorder (empty: quarn-recording.mid)
    // Each open of the recorder is a new recording in a new file: the
    // recorder file when there is none yet, else one with a number added.
    // False: the recorder file is replaced (a file the user named).
    bool newRecordingFiles = false;
    std::string midiApi; // "alsa" (default), "jack", or "none"
    // The loudest real songs peak at 83 % of full scale with 0.25 (README).
    double synthGain = 0.25;
    // The built-in synth's effects and voices (FluidSynth's own defaults).
    bool reverb = true;
    double reverbRoom = 0.2;  // 0 to 1
    double reverbLevel = 0.9; // 0 to 1
    bool chorus = true;
    double chorusLevel = 2.0; // 0 to 10
    int polyphony = 256;      // 1 to 65535
};

// The sound settings' keys in section "Devices" and their ranges: the window
// writes them, the window and quarn-play read them.
// Exactly one of the members is set.
struct SoundKey {
    const char* name;
    double low;
    double high;
    double DeviceSettings::*number = nullptr;
    bool DeviceSettings::*flag = nullptr; // 0 or 1 in the profile
    int DeviceSettings::*whole = nullptr;
};
extern const SoundKey kSoundKeys[7];
// The number or flag of `key` in `settings`, as a double.
double SoundValue(const DeviceSettings& settings, const SoundKey& key);
// Stores `value` when it lies in the key's range; false otherwise.
bool SetSoundValue(DeviceSettings& settings, const SoundKey& key, double value);

// Test devices replace the whole device list: they accept messages and do
// nothing else (the send observer sees them); one marked failsToOpen fails
// its midiOutOpen.
struct TestDevice {
    std::string name;
    bool failsToOpen = false;
    // Opens loading (MidiOutLoading) until FinishTestDeviceLoading.
    bool loads = false;
};

// Reads section "Devices" of the profile file (keys SoundFont, AudioDriver,
// AudioFile, RecorderFile, MidiApi and the sound keys).
// A value that is not a number in its key's range keeps the default.
DeviceSettings ReadDeviceSettings(const char* profilePath);
// Writes the SoundFont and the sound keys of `settings` into section
// "Devices".
void WriteSoundSettings(const DeviceSettings& settings, const char* profilePath);
// Sets the device settings and enumerates the devices anew. Devices that are
// open keep running until closed.
void ConfigureMidiDevices(const DeviceSettings& settings);
// The same for new sound settings, which open devices take up too: the
// built-in synth changes its effects at once and loads a new SoundFont on a
// thread of its own (MidiOutLoading), keeping the previous one when the new
// one fails (MidiOutTakeProblem tells why).
void ReconfigureMidiDevices(const DeviceSettings& settings);
void UseTestMidiDevices(const std::vector<TestDevice>& devices);
// A test device goes away as a real one can (its server stopped): its open
// handles count as lost (MidiOutLost) from now on.
void LoseTestMidiDevice(UINT deviceId);
// A test device that opened loading is ready from now on.
void FinishTestDeviceLoading(UINT deviceId);

// Messages that the handle's device dropped since it opened because its send
// queue was full (the built-in synth, the recorder and the system's ports
// queue what they are sent); 0 for a closed or bad handle.
std::uint64_t MidiOutLostMessages(HMIDIOUT handle);

// Called for every short message that reaches an open device, on the thread
// that sent it, with the device number and the message as it went out
// (bytes not sent are 0, data bytes 7-bit). Must not block or allocate. Once
// SetMidiSendObserver returns, the previous observer is called no more; do
// not call it from inside an observer.
using MidiSendObserver = void (*)(void* context, UINT deviceId, DWORD message);
void SetMidiSendObserver(MidiSendObserver observer, void* context);

// The built-in synth on audio driver "file" renders offline, following
// timeGetTime(): each message is applied after the audio up to its time has
// been written, and closing renders up to the time of the close. This renders
// every such open synth up to timeGetTime() == untilMs now, for example a
// release tail beyond the last message on the virtual clock; messages whose
// time is earlier than what is rendered then apply at once.
void RenderSynthAudio(DWORD untilMs);

// The file the device behind an open handle writes (the recorder's
// recording, the synth's rendering); empty for other devices and bad handles.
std::string MidiOutFile(HMIDIOUT handle);

// Why the calling thread's last midiOutOpen failed, as the device told it;
// empty after one that succeeded.
std::string MidiOutOpenError();

// True when the device behind an open handle has gone away (a JACK server
// that shut down, a port that was removed): it takes sends and drops them.
// False for a working device and for a handle that is not open.
bool MidiOutLost(HMIDIOUT handle);
// Why that device went away, when it can tell (the recorder names its file
// and the system's reason); empty otherwise.
std::string MidiOutLostReason(HMIDIOUT handle);

// Every failure of a device to write its file (the recorder's recording on
// a full disk) since the process started, each naming the file and the
// reason, also after the device closed.
std::vector<std::string> MidiOutWriteFailures();

// Why `path` cannot be read as a SoundFont (SF2 or SF3: a RIFF file of form
// "sfbk" whose size field covers the file exactly); empty when it can.
std::string SoundFontFileProblem(const std::string& path);

// True while the device behind an open handle still prepares itself (the
// built-in synth loading its SoundFont): what it is sent meanwhile is lost.
// A device whose preparation fails counts as lost (MidiOutLost) afterwards.
bool MidiOutLoading(HMIDIOUT handle);
// What went wrong in the device since the last call (a SoundFont that could
// not be loaded, with the reason); empty when nothing did. Told once.
std::string MidiOutTakeProblem(HMIDIOUT handle);

} // namespace platform
