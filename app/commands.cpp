/*
 * Routes the main window's commands, timer ticks and scrollbar messages to the functions that
 * carry them out. dispatchCommand serves user commands, control notifications and the engine's
 * notifications through one switch on the id, with lParam carrying whatever the sender adds; ids
 * without a case are tried as option toggles, then as recent songs, and then go to DefWindowProc.
 * dispatchTimer also watches for lost MIDI devices on the animation tick, so the loss is noticed
 * on the window's side. Handlers that open a dialog mostly repaint the activity strip afterwards.
 */
#include "app/commands.h"

#include "app/export_dialog.h"
#include "app/info_dialogs.h"
#include "app/lyrics_window.h"
#include "app/mixer_app.h"
#include "app/options.h"
#include "app/painting.h"
#include "app/recent_songs.h"
#include "app/synth_dialog.h"
#include "app/timer_dialog.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/help.h"
#include "platform/user/message_box.h"
#include "song/song_header.h"
#include "songlist/delay_dialog.h"
#include "songlist/file_selection.h"
#include "songlist/song_list.h"
#include "trackview/overrides.h"
#include "trackview/port_dialog.h"
#include "trackview/track_details.h"
#include "trackview/track_list.h"
#include "transport/panic.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <string>

namespace {

void invalidateActivity(HWND hwnd) {
    InvalidateRect(hwnd, &activityRect, FALSE);
}

// Command 33: the port dialog, then the port chooser again when it set a
// new selection.
void choosePorts(HWND hwnd) {
    const INT_PTR result = DialogBox(appInstance, "PortsDlg", hwnd, PORTBOX);
    invalidateActivity(hwnd);
    // DialogBox gives -1 or 0 when it cannot open the dialog, so the chooser is refilled on a
    // positive result alone.
    if (result > 0) FillPortCombo(portCombo);
}

// A device that went away while playing (its server stopped, the disk the
// recorder writes to is full) is closed and counts as not selected: the
// port chooser and the rows say so, the user is told once (with the
// device's reason when it gives one), and playing goes on through the
// others; with none left it stops as the Stop button would.
void followLostPorts(HWND hwnd) {
    // The reasons are asked for through the open handles, so this has to come before
    // DropLostPorts, which closes the lost ones.
    std::string reasons[kMaxPorts];
    for (int i = 0; i < kMaxPorts; ++i)
        if (const HMIDIOUT handle = loadShared(midiPorts.handles[i]))
            reasons[i] = platform::MidiOutLostReason(handle);
    // One bit for each port: a value of 5 means that ports 0 and 2 were lost. Zero is the usual
    // case, and the function then ends without touching the window.
    const DWORD lost = DropLostPorts();
    if (!lost) return;
    ListPortsInCombo(portCombo);
    RefreshTrackList();
    // Counted after the drop, so that a port just lost no longer passes for one in use.
    bool anyLeft = false;
    for (int i = 0; i < kMaxPorts; ++i)
        anyLeft = anyLeft || PortInUse(i);
    if (!anyLeft) StopPlayback();
    std::string text;
    for (int i = 0; i < kMaxPorts; ++i) {
        if (!(lost >> i & 1)) continue;
        // Zeroed first, so that the name is an empty string if the device can no longer be
        // queried.
        MIDIOUTCAPS caps{};
        midiOutGetDevCaps(static_cast<UINT>(i), &caps, sizeof caps);
        text += "Port " + std::to_string(i) + ": " + caps.szPname + " has gone away.\n";
        if (!reasons[i].empty()) text += reasons[i] + "\n";
    }
    text +=
        anyLeft ? "Playing goes on through the other ports." : "No port is left: playing stops.";
    // The box waits for the user, so it comes last: by then the chooser, the rows and playback
    // already reflect the loss.
    MessageBox(hwnd, text.c_str(), "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

// Commands 12, 14 and 17: a file dialog, then the activity strip again.
template <typename Command> void withFileDialog(HWND hwnd, Command command) {
    // The command returns once its dialog has closed, whether or not a file was chosen, so the
    // strip is repainted in both cases.
    command(hwnd);
    invalidateActivity(hwnd);
}

// Commands 39 and 61: a settings dialog, then the activity strip again.
void settingsDialog(HWND hwnd, const char* name, DLGPROC proc) {
    DialogBox(appInstance, name, hwnd, proc);
    invalidateActivity(hwnd);
}

bool fromControl(LPARAM lParam, HWND control) {
    // lParam has room for just the low 16 bits of the handle, in its high word: a control
    // 0x00051234 matches a high word of 0x1234. The null test matters because a control not yet
    // created would otherwise match a high word of 0.
    return control && HIWORD(static_cast<std::uintptr_t>(lParam)) ==
                          LOWORD(reinterpret_cast<std::uintptr_t>(control));
}

// The notification code of a control's WM_COMMAND.
UINT notificationCode(LPARAM lParam) {
    return HIWORD(static_cast<std::uintptr_t>(lParam));
}

} // namespace

LRESULT dispatchCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HMENU menu = GetMenu(hwnd);
    // The whole of wParam is the id; a control's notification code travels in lParam instead,
    // where notificationCode takes it from the high word.
    const UINT id = static_cast<UINT>(wParam);
    switch (id) {
    case CMD_EXIT:
        // Exit goes through WM_CLOSE, so it takes the same path as closing the window by its
        // frame.
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case CMD_START_STOP:
        TogglePlayback();
        return 0;
    case CMD_RESUME:
        ResumePlayback();
        return 0;
    case CMD_START:
        StartPlayback();
        return 0;
    case CMD_STOP:
        StopPlayback();
        return 0;
    case CMD_PANIC:
        AllNotesOff();
        return 0;
    case CMD_RESET_PATCHES:
        ResetLastPatches();
        return 0;
    case CMD_PORTS:
        choosePorts(hwnd);
        return 0;
    case CMD_EXPORT_AUDIO:
        ExportAudio(hwnd);
        return 0;
    case CMD_SYNTH_SETTINGS:
        settingsDialog(hwnd, "SynthDlg", SYNTHBOX);
        return 0;
    case CMD_LOAD_SONGS:
        withFileDialog(hwnd, LoadSongs);
        return 0;
    case CMD_LOAD_LIST:
        withFileDialog(hwnd, OpenSongListFile);
        return 0;
    case CMD_SAVE_LIST:
        SaveSongListFile();
        return 0;
    case CMD_SAVE_LIST_AS:
        withFileDialog(hwnd, SaveSongListFileAs);
        return 0;
    case CMD_CLEAR_SONG:
        ClearSong();
        return 0;
    case CMD_CLEAR_ALL:
        ClearAllSongs();
        return 0;
    case CMD_CLEAR_OTHERS:
        ClearAllSongsExcept();
        return 0;
    case CMD_DELAY_SETTINGS:
        settingsDialog(hwnd, "DelayDlg", DELAYBOX);
        return 0;
    case CMD_NEXT:
        NextSong(lParam);
        return 0;
    case CMD_BACK:
        PreviousSong();
        return 0;
    case ID_SONG_LIST:
        PlaySelectedSong(lParam);
        return 0;
    case CMD_SAVE_OPTIONS:
        SaveOptions();
        return 0;
    case CMD_TIMER_SETTINGS:
        settingsDialog(hwnd, "TimerDlg", TIMERBOX);
        return 0;
    case CMD_MIXER_APP:
        StartMixerApp(hwnd);
        return 0;
    case CMD_LYRICS:
        toggleLyricsWindow(hwnd);
        return 0;
    case CMD_ABOUT:
        DialogBox(appInstance, "SMFAboutBox", hwnd, AboutBoxProc);
        return 0;
    case CMD_HELP_INDEX:
        showHelpContents(hwnd);
        return 0;
    case NOTIFY_EVENT_SENT:
        ShowActivity(lParam);
        return 0;
    case NOTIFY_TEMPO:
        // The low word is read as a signed 16-bit number, so 0xFFFF arrives as -1 and not as
        // 65535.
        ShowTempo(static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))));
        return 0;
    case NOTIFY_POSITION:
        // While the user drags the position scrollbar, playback must not move the display away
        // from the place being chosen.
        if (!positionDragging) ShowPosition(static_cast<DWORD>(lParam));
        return 0;
    case ID_TRACK_LIST:
        ShowTrackDetails();
        return 0;
    case ID_CHANNEL_COMBO:
        ChannelComboChanged(notificationCode(lParam));
        return 0;
    case ID_PATCH_COMBO:
        PatchComboChanged(notificationCode(lParam));
        return 0;
    case ID_PORT_COMBO:
        PortComboChanged(notificationCode(lParam));
        return 0;
    case CMD_RETAKE_FILE_VALUES:
        RetakeFileValues();
        return 0;
    default:
        // toggleOption returns true when it took the id as its own; only then does the search end
        // here.
        if (toggleOption(menu, id)) return 0;
        // The recent songs share one block of kRecentCount ids, and the offset is the entry's
        // index: CMD_RECENT_FIRST + 2 opens entry 2. Another command's id placed inside the block
        // would be taken by its own case first and hide that entry.
        if (id >= CMD_RECENT_FIRST && id < CMD_RECENT_FIRST + kRecentCount) {
            openRecentSong(hwnd, id - CMD_RECENT_FIRST);
            return 0;
        }
        // msg is passed on unchanged because system menu commands come through here too, and the
        // default handling of WM_SYSCOMMAND moves, sizes and closes the window.
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void showHelpContents(HWND hwnd) {
    WinHelp(hwnd, platform::HelpFilePath(workDir).c_str(), HELP_CONTENTS, 0);
}

void dispatchTimer(HWND hwnd, UINT id) {
    switch (id) {
    case TIMER_TOP_ROW:
        topRowTick();
        break;
    case TIMER_ANIMATION:
        animationTick(hwnd);
        // This may show a message box and so return late, which is why the animation step runs
        // before it.
        followLostPorts(hwnd);
        break;
    case TIMER_SONG_DELAY:
        songDelayElapsed(hwnd);
        break;
    case TIMER_SPLASH:
        closeSplash();
        // A window timer repeats until it is killed, and the splash needs a single tick.
        KillTimer(hwnd, TIMER_SPLASH);
        break;
    default:
        break;
    }
}

void closeSplash() {
    if (!splashWindow) return;
    // Posted, not sent, so the splash closes when its message is handled. The handle is cleared at
    // once, and a second call, from the timer or before the port dialog, does nothing.
    PostMessage(splashWindow, WM_CLOSE, 0, 0);
    splashWindow = nullptr;
}

void dispatchScroll(HWND, WPARAM wParam, LPARAM lParam) {
    const auto code = static_cast<UINT>(wParam);
    // The code says what the scrollbar did; lParam goes along whole because the handlers may need
    // its other half. A message from a scrollbar not listed here is ignored.
    if (fromControl(lParam, tempoScroll))
        tempoScrolled(code, lParam);
    else if (fromControl(lParam, volumeScroll))
        volumeScrolled(code, lParam);
    else if (fromControl(lParam, panScroll))
        panScrolled(code, lParam);
    else if (fromControl(lParam, positionScroll))
        positionScrolled(code, lParam);
}
