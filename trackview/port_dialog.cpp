#include "trackview/port_dialog.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "song/song_header.h"
#include "transport/ports.h"
#include "transport/transport.h"
#include "window_state/controls.h"
#include "window_state/help_topic.h"

#include <cstdio>
#include <string>

namespace {

// Whether playback ran when the dialog opened: Set then resumes it.
bool playingWhenOpened = false;

// What the dialog opened with, given back by Cancel after a Set whose
// devices did not open: the selection, the profile's value, and the device
// that failed (already named to the user).
struct Opening {
    DWORD enabledMask;
    DWORD selection;
    std::string stored;
    int failedDevice; // -1: no Set failed
};
Opening opening{};

DWORD enabledMask() {
    DWORD mask = 0;
    for (int i = 0; i < kMaxPorts; ++i)
        if (loadShared(midiPorts.enabled[i])) mask |= DWORD{1} << i;
    return mask;
}

std::string storedValue() {
    char value[32] = {};
    GetPrivateProfileString("Config", "MidiOutPorts", "", value, sizeof value, profilePath.c_str());
    return value;
}

// Cancel after a failed Set: the opening selection is open again but for
// devices that fail (the one Set named is not named again), the profile holds
// what it held,
// the tracks and the port chooser get the reopened devices, and playback
// that ran goes on.
void restoreOpening() {
    portSelection = opening.selection;
    WritePrivateProfileString("Config", "MidiOutPorts",
                              opening.stored.empty() ? nullptr : opening.stored.c_str(),
                              profilePath.c_str());
    // Each failure takes its device out of the selection in memory; the
    // others are opened again.
    DWORD mask = opening.enabledMask;
    while (!OpenPortsOf(mask, opening.failedDevice) && enabledMask() != mask)
        mask = enabledMask();
    if (portCombo) FillPortCombo(portCombo);
    if (playingWhenOpened) ResumePlayback();
}

int deviceCount() {
    const int count = loadShared(midiPorts.deviceCount);
    return count < 0 ? 0 : (count > kMaxPorts ? kMaxPorts : count);
}

std::string deviceName(int device) {
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(static_cast<UINT>(device), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return "";
    return caps.szPname;
}

// "N: NAME", and where the open device writes a file (the recorder), where
// it goes: the whole path, or only the file's name.
std::string deviceLabel(int device, const char* prefix, bool wholePath) {
    std::string label = prefix + std::to_string(device) + ": " + deviceName(device);
    const HMIDIOUT handle = loadShared(midiPorts.handles[device]);
    std::string file = handle ? platform::MidiOutFile(handle) : std::string();
    if (!wholePath && file.rfind('/') != std::string::npos) file.erase(0, file.rfind('/') + 1);
    if (!file.empty()) label += " -> " + file;
    return label;
}

void fillDeviceList(HWND dialog) {
    HWND list = GetDlgItem(dialog, kPortListId);
    for (int i = 0; i < deviceCount(); ++i) {
        const std::string line = deviceLabel(i, "", true);
        SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(line.c_str()));
        if (loadShared(midiPorts.enabled[i]))
            SendMessage(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
    }
}

// Set: the list's selection becomes the device selection, in memory and in
// the profile, and the devices are opened again.
void setPorts(HWND dialog) {
    ClosePorts();
    const int devices = deviceCount();
    int selected[kMaxPorts] = {};
    const LRESULT count =
        SendMessage(GetDlgItem(dialog, kPortListId), LB_GETSELITEMS, static_cast<WPARAM>(devices),
                    reinterpret_cast<LPARAM>(selected));
    for (int i = 0; i < devices; ++i)
        storeShared(midiPorts.enabled[i], 0);
    for (LRESULT k = 0; k < count && k < devices; ++k)
        if (selected[k] >= 0 && selected[k] < devices)
            storeShared(midiPorts.enabled[selected[k]], 1);

    const DWORD mask = enabledMask();
    portSelection = mask;
    char value[16];
    std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(mask));
    WritePrivateProfileString("Config", "MidiOutPorts", value, profilePath.c_str());

    if (OpenPorts() != 1) {
        // The dialog stays open for another choice; the device that failed
        // is the one that OpenPorts took out of the selection.
        const DWORD failed = mask & ~enabledMask();
        for (int i = 0; i < kMaxPorts; ++i)
            if (failed & (DWORD{1} << i)) opening.failedDevice = i;
        return;
    }
    if (playingWhenOpened) ResumePlayback();
    EndDialog(dialog, 1);
}

} // namespace

INT_PTR PORTBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (helpKey(msg, wParam, kPortsHelpContext)) return TRUE;
    switch (msg) {
    case WM_INITDIALOG:
        playingWhenOpened = songHeader && loadShared(songHeader->timerId) != 0;
        opening = {enabledMask(), portSelection, storedValue(), -1};
        fillDeviceList(dialog);
        SetFocus(dialog);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(static_cast<std::uintptr_t>(wParam))) {
        case IDOK:
            setPorts(dialog);
            return TRUE;
        case IDCANCEL:
            if (opening.failedDevice >= 0) restoreOpening();
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CTLCOLOR:
        switch (HIWORD(static_cast<std::uintptr_t>(lParam))) {
        case CTLCOLOR_EDIT:
        case CTLCOLOR_BTN:
        case CTLCOLOR_STATIC:
        case CTLCOLOR_DLG:
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(192, 192, 192));
            return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
        default:
            return 0; // the list box and scroll bars keep the system colours
        }
    default:
        return FALSE;
    }
}

void FillPortCombo(HWND combo) {
    ListPortsInCombo(combo);
    if (songHeader) AssignPortsToTracks();
}

void ListPortsInCombo(HWND combo) {
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    SendMessage(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(" Mute"));
    std::string summary = "  Port: ";
    bool any = false;
    bool loading = false;
    for (int i = 0; i < deviceCount(); ++i) {
        if (!PortInUse(i)) continue;
        std::string item = deviceLabel(i, " ", false);
        if (platform::MidiOutLoading(loadShared(midiPorts.handles[i]))) {
            item += " loading \u2026";
            loading = true;
        }
        SendMessage(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(item.c_str()));
        summary += std::to_string(i) + ", ";
        any = true;
    }
    if (!any) summary += "None";
    if (loading) summary = "  Port: loading \u2026";
    SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(summary.c_str()));
    SetWindowText(combo, summary.c_str());
}
