/*
 * Plays songs built in memory against test devices on a virtual clock and records what comes out.
 * A Rig sets up the devices, the send log and a window; load fills the shared songHeader with
 * pointers into the rig's own vectors, and startTimer needs that header. run then moves the clock
 * and dispatches the queued messages, which windowProc stores in posted. The destructor takes all
 * this down before the vectors go.
 */
#include "support/playback.h"

#include "shared/play_timer.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

namespace testrig {

namespace {
// The static window procedure finds its rig here, so only one Rig may live at a time.
Rig* activeRig = nullptr;
}

void ensureVirtualClock() {
    static bool enabled = false;
    if (enabled) return;
    platform::UseVirtualClock(1000);
    enabled = true;
}

void resetPortTable() {
    // Playback stops first, so that nothing plays through the ports while they close and the table
    // is cleared.
    StopPlayback();
    ClosePorts();
    midiPorts = PortTable{};
    portSelection = 0;
    mainWindow = nullptr;
}

Rig::Rig(int deviceCount, std::vector<int> failing, bool openDirectly)
    : deviceCount_(deviceCount), openDirectly_(openDirectly) {
    ensureVirtualClock();
    std::vector<platform::TestDevice> devices;
    for (int i = 0; i < deviceCount; ++i) {
        bool fails = false;
        for (int f : failing)
            fails = fails || f == i;
        devices.push_back({"dev" + std::to_string(i), fails});
    }
    platform::UseTestMidiDevices(devices);
    sent_.observeSends();
    // A window class can be registered once per name, while tests create many rigs.
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{0, &Rig::windowProc, "TestRigWindow"};
        RegisterClass(&wc);
        registered = true;
    }
    window_ = CreateWindow("TestRigWindow", "rig", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    activeRig = this;
    // Songs play through the program's port table, as in the programs.
    setLoadHandoff(playbackHandoff());
}

Rig::~Rig() {
    // The timer goes before the handles, because its callback works on the song that plays through
    // them.
    stopTimer();
    testsupport::SendLog::stopObserving();
    for (HMIDIOUT h : handles_)
        if (h) midiOutClose(h);
    // The header outlives the rig, but the event list, track table and window it points to do not.
    if (songHeader) {
        songHeader->eventList = nullptr;
        songHeader->trackTable = nullptr;
        songHeader->trackCount = 0;
        songHeader->hwndMain = nullptr;
        songHeader->usPerTick = 0;
    }
    DestroyWindow(window_);
    activeRig = nullptr;
}

void Rig::openDevices() {
    handles_.assign(deviceCount_, nullptr);
    for (int i = 0; i < deviceCount_; ++i)
        midiOutOpen(&handles_[i], static_cast<UINT>(i), 0, 0, CALLBACK_NULL);
}

void Rig::load(std::vector<SeqEvent> list, std::vector<TrackSetup> setups, WORD division, int bpm,
               std::int16_t tempoEvents) {
    // The handles are opened once and kept, so a second load reuses them.
    if (openDirectly_ && handles_.empty()) openDevices();
    events = std::move(list);
    tracks.assign(setups.size(), TrackRecord{});
    for (std::size_t t = 0; t < setups.size(); ++t) {
        const TrackSetup& s = setups[t];
        TrackRecord& r = tracks[t];
        r.channel = s.channel;
        r.channelChanges = s.channelChanges;
        r.patch = s.patch;
        r.patchChanges = s.patchChanges;
        r.volume = s.volume;
        r.volumeChanges = s.volumeChanges;
        r.pan = s.pan;
        r.panChanges = s.panChanges;
        r.portCount = 0;
        // Indices past the open handles are skipped: with two handles, {0, 5} gives one port.
        // Without opened handles portCount stays 0.
        for (int device : s.devices)
            if (device < static_cast<int>(handles_.size()))
                r.ports[r.portCount++] = handles_[device];
    }
    bindSongHeader();
    SongHeader& h = *songHeader;
    h.hwndMain = window_;
    h.eventList = events.data();
    // The list must hold at least one event, as the last index and the song length come from its
    // final entry.
    h.lastEventIndex = static_cast<std::uint32_t>(events.size() - 1);
    h.songLength = events.back().time;
    h.trackTable = tracks.data();
    h.trackCount = static_cast<std::uint16_t>(tracks.size());
    h.division = division;
    h.eventIndex = 0;
    h.startTime = 0;
    h.positionTicks = 0;
    h.tempoEventCount = tempoEvents;
    h.timerPeriod = 1;
    h.timerResolution = 1;
    h.loopSong = 0;
    h.loopList = 0;
    h.sendClock = 0;
    h.usPerTick = 0;
    setTmp(&h, static_cast<std::int16_t>(bpm), 0);
    // Dispatches what is already queued without moving the clock, so that posted starts empty for
    // the test.
    run(0);
    posted.clear();
}

void Rig::startTimer(UINT period) {
    SongHeader& h = *songHeader;
    h.timerPeriod = static_cast<std::uint16_t>(period);
    storeShared(h.timerId,
                timeSetEvent(period, 1, midiOutCB, reinterpret_cast<DWORD_PTR>(&h), TIME_PERIODIC));
}

void Rig::stopTimer() {
    // An id of 0 means no timer, so a second call, or one before any song is bound, does nothing.
    if (!songHeader || loadShared(songHeader->timerId) == 0) return;
    killPlaybackTimer(*songHeader);
    storeShared(songHeader->timerId, 0);
}

void Rig::run(DWORD ms) {
    // The clock takes an absolute time: at 1000, run(50) goes to 1050. Messages are dispatched
    // only after that.
    platform::RunVirtualClockUntil(timeGetTime() + ms);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

DWORD Rig::now() const {
    return timeGetTime();
}

std::vector<Posted> Rig::postedWithId(WORD id) const {
    std::vector<Posted> out;
    for (const Posted& p : posted)
        if (p.id == id) out.push_back(p);
    return out;
}

LRESULT CALLBACK Rig::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && activeRig && hwnd == activeRig->window_) {
        // The time is that of the dispatch, so notifications queued during one run carry its end
        // time.
        activeRig->posted.push_back({timeGetTime(), LOWORD(wParam), lParam});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace testrig
