// A playback rig for tests: a song built in memory, test MIDI devices whose
// sends are captured, a message-only window that records the engine's
// notifications, all on the virtual clock.
#pragma once

#include "engine/seqtick.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/user.h"
#include "song/song_header.h"
#include "support/events.h"
#include "support/send_log.h"
#include "transport/ports.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testrig {

using Sent = testsupport::SentMessage; // ms: the virtual time of the send

struct Posted {
    DWORD ms;
    WORD id;
    LPARAM value;
};

struct TrackSetup {
    std::uint8_t channel = 1;
    std::int16_t channelChanges = 1;
    std::uint8_t patch = 0xFF;
    std::int16_t patchChanges = 0;
    std::uint8_t volume = 126;
    std::int16_t volumeChanges = 0;
    std::uint8_t pan = 64;
    std::int16_t panChanges = 0;
    std::vector<int> devices = {0}; // indices into the rig's open handles
};

// Enables the virtual clock once per test program.
void ensureVirtualClock();

// After a test that used the program's port table: playback stopped, the
// ports closed, the table, the selection and the main window cleared.
void resetPortTable();

class Rig {
  public:
    // Test devices named "dev0".."devN-1"; `failing` lists devices whose open
    // fails. With `openDirectly` the rig opens every device itself and the
    // tracks' `devices` name them; else the port table is left to the test.
    explicit Rig(int deviceCount = 2, std::vector<int> failing = {}, bool openDirectly = true);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Makes `events` the loaded song (bound SongHeader), with one track
    // record per entry of `tracks`, and sets the tempo with setTmp.
    void load(std::vector<SeqEvent> events, std::vector<TrackSetup> tracks, WORD division = 96,
              int bpm = 120, std::int16_t tempoEvents = 0);
    // Opens every test device directly (without the port table).
    void openDevices();
    // Starts a periodic timer with midiOutCB, as the transport would.
    void startTimer(UINT period = 1);
    void stopTimer();
    // Runs the virtual clock `ms` milliseconds on, dispatching notifications.
    void run(DWORD ms);
    DWORD now() const;

    std::vector<Sent> sent() const { return sent_.messages(); }
    std::vector<Sent> sentChannelMessages() const { return sent_.channelMessages(); }
    std::vector<Sent> sentWithStatus(BYTE status) const { return sent_.withStatus(status); }
    void clearSent() { sent_.clear(); }
    std::vector<Posted> postedWithId(WORD id) const;

    SongHeader& song() { return *songHeader; }
    HWND window() const { return window_; }
    HMIDIOUT handle(int device) const { return handles_[device]; }

    std::vector<Posted> posted;
    std::vector<SeqEvent> events;
    std::vector<TrackRecord> tracks;

  private:
    testsupport::SendLog sent_;
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    HWND window_ = nullptr;
    std::vector<HMIDIOUT> handles_;
    int deviceCount_;
    bool openDirectly_;
};

} // namespace testrig
