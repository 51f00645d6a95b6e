/*
 * Polls output devices that still prepare themselves and holds work back until they are done.
 * deferUntilPortsReady parks one action and arms a window timer; each tick collects error texts,
 * drops lost devices and, once nothing loads, kills the timer, hands the gathered texts to
 * `loaded` and then runs the parked action. The pending pointers and the text are shared by these
 * functions and carry over from tick to tick.
 */
#include "transport/port_loading.h"

#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "transport/ports.h"
#include "transport/transport_screen.h"
#include "window_state/controls.h"

#include <string>
#include <utility>

namespace {

constexpr UINT kWatchMs = 50;
void (*deferred)() = nullptr;
void (*loaded)(const std::string&) = nullptr;
std::string problemsSoFar;

void tickProc(HWND, UINT, std::uintptr_t, DWORD) {
    portsLoadingTick();
}

void showCursor(const char* cursor) {
    SetCursor(LoadCursor(nullptr, cursor));
}

// "Port N: NAME\nREASON" for every device that has something to tell.
std::string takeProblems() {
    std::string text;
    for (int i = 0; i < kMaxPorts; ++i) {
        const HMIDIOUT handle = loadShared(midiPorts.handles[i]);
        if (!handle) continue;
        const std::string problem = platform::MidiOutTakeProblem(handle);
        if (problem.empty()) continue;
        MIDIOUTCAPS caps{};
        midiOutGetDevCaps(static_cast<UINT>(i), &caps, sizeof caps);
        text += "Port " + std::to_string(i) + ": " + caps.szPname + "\n" + problem + "\n";
    }
    return text;
}

} // namespace

bool PortsLoading() {
    for (int i = 0; i < kMaxPorts; ++i) {
        if (!loadShared(midiPorts.enabled[i])) continue;
        const HMIDIOUT handle = loadShared(midiPorts.handles[i]);
        if (handle && platform::MidiOutLoading(handle)) return true;
    }
    return false;
}

void watchLoadingPorts() {
    // Without a portsChanged hook no timer is armed, and a parked action then waits until
    // something else calls portsLoadingTick.
    if (!transportScreen().portsChanged || !mainWindow || !PortsLoading()) return;
    // Setting a timer with the same window and id replaces the old one, so repeated calls leave a
    // single timer.
    SetTimer(mainWindow, TIMER_PORTS_LOADING, kWatchMs, reinterpret_cast<void*>(&tickProc));
    transportScreen().portsChanged();
}

bool deferUntilPortsReady(void (*action)()) {
    if (!PortsLoading()) return false;
    deferred = action;
    showCursor(IDC_WAIT);
    watchLoadingPorts();
    return true;
}

void whenPortsLoaded(void (*done)(const std::string& problems)) {
    loaded = done;
    problemsSoFar.clear();
}

void cancelDeferredStart() {
    if (deferred) showCursor(IDC_ARROW);
    deferred = nullptr;
}

void portsLoadingTick() {
    // The texts are taken before DropLostPorts, which clears the handles of failed devices;
    // takeProblems skips null handles and would miss their reasons.
    const std::string problems = takeProblems();
    const bool dropped = DropLostPorts() != 0;
    const bool loading = PortsLoading();
    if (!loading) {
        KillTimer(mainWindow, TIMER_PORTS_LOADING);
    }
    // A port that failed has left every track (each keeps its other ports);
    // one that got ready was the tracks' already, so their choices stay.
    if (dropped && transportScreen().tracksChanged) transportScreen().tracksChanged();
    if ((!loading || dropped) && transportScreen().portsChanged) transportScreen().portsChanged();
    if (!problems.empty())
        showTransportMessage(mainWindow, problems.c_str(), "ERROR", MB_OK | MB_ICONEXCLAMATION);
    problemsSoFar += problems;
    if (loading) return;
    if (void (*done)(const std::string&) = std::exchange(loaded, nullptr)) done(problemsSoFar);
    problemsSoFar.clear();
    // Copied first, because cancelDeferredStart clears `deferred`. Clearing before the call lets
    // the action park itself again, as StartPlayback may.
    void (*action)() = deferred;
    cancelDeferredStart();
    if (action) action();
}
