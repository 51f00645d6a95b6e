// Playback on the real clock, with the timer thread and the window thread
// working on the song at the same time: tempo events of the song, the
// user's tempo, overrides and a Stop. Run under ThreadSanitizer too.
#include "engine/seqtick.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/user.h"
#include "song/song_header.h"
#include "support/send_log.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

testsupport::SendLog sent;

std::size_t sentCount() {
    return sent.channelMessages().size();
}

constexpr UINT TIMER_USER_TEMPO = 7;
int tempoChanges = 0;

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && LOWORD(wParam) == CMD_STOP) {
        if (StopPlayback()) PostQuitMessage(0);
        return 0;
    }
    if (msg == WM_TIMER && wParam == TIMER_USER_TEMPO) {
        // The user moves the tempo while the engine plays; after a few
        // changes the song's own tempo events are stepped over.
        if (++tempoChanges == 10) SetTempoFromUser(900);
        TrackRecord& track = songHeader->trackTable[tempoChanges % 2];
        storeShared(track.volume, 20 + tempoChanges);
        storeShared(track.volumeChanges, -1);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

struct Song {
    std::vector<SeqEvent> events;
    std::vector<TrackRecord> tracks = std::vector<TrackRecord>(2);
};

// Notes 4 ticks apart on two tracks, with a tempo event every 40 ticks.
Song makeSong(int notes) {
    Song s;
    for (int i = 0; i < notes; ++i) {
        std::uint32_t t = static_cast<std::uint32_t>(i) * 4;
        if (i % 10 == 0) {
            int bpm = 600 + (i % 20) * 30;
            s.events.push_back(
                {t, 0xFF, static_cast<BYTE>(bpm & 0xFF), static_cast<BYTE>(bpm >> 8), 0});
        }
        s.events.push_back(
            {t, 0x90, static_cast<BYTE>(40 + i % 40), 100, static_cast<BYTE>(i % 2)});
        s.events.push_back({t, 0xB0, 7, 100, static_cast<BYTE>(i % 2)});
    }
    for (TrackRecord& t : s.tracks) {
        t.channel = 1;
        t.channelChanges = 1;
    }
    return s;
}

} // namespace

TEST(RealClockPlayback, EveryEventIsSentOnceAndNothingFollowsTheStop) {
    platform::UseTestMidiDevices({{"out0"}, {"out1"}});
    sent.observeSends();
    portSelection = 3;
    profilePath.clear();
    ASSERT_EQ(OpenPorts(), 1);

    WNDCLASS wc{0, windowProc, "RealClockTest"};
    RegisterClass(&wc);
    HWND window = CreateWindow("RealClockTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
    mainWindow = window;

    Song song = makeSong(200);
    setLoadHandoff(playbackHandoff());
    bindSongHeader();
    SongHeader& h = *songHeader;
    h.hwndMain = window;
    h.eventList = song.events.data();
    h.lastEventIndex = static_cast<std::uint32_t>(song.events.size() - 1);
    h.trackTable = song.tracks.data();
    h.trackCount = 2;
    h.division = 96;
    h.tempoEventCount = 20;
    ResetPlayState(&h);
    setTmp(&h, 600, 0);

    SetTimer(window, TIMER_USER_TEMPO, 7, nullptr);
    StartPlayback();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    KillTimer(window, TIMER_USER_TEMPO);

    const std::size_t channelEvents = song.events.size() - 20;
    // Two ports per track, then the Stop's All Notes Off and Reset All
    // Controllers: 32 messages to each port.
    ASSERT_EQ(sentCount(), channelEvents * 2 + 64);
    const auto messages = sent.channelMessages();
    for (std::size_t i = 0; i < channelEvents * 2; i += 4) {
        // Each note goes to both ports before its controller does.
        EXPECT_EQ(messages[i].status(), 0x90u);
        EXPECT_EQ(messages[i + 1].message, messages[i].message);
    }

    // A second run, stopped from the window thread in the middle of the
    // song while tempo changes re-create the timer.
    sent.clear();
    h.tempoEventCount = 20;
    tempoChanges = 0;
    StartPlayback();
    for (int i = 0; i < 30; ++i) {
        SetTempoFromUser(700 + i * 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    StopPlayback();
    const std::size_t atStop = sentCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(sentCount(), atStop);
    EXPECT_EQ(h.timerId, 0u);

    ClosePorts();
    testsupport::SendLog::stopObserving();
    h.eventList = nullptr;
    h.trackTable = nullptr;
    DestroyWindow(window);
}
