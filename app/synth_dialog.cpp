#include "app/synth_dialog.h"

#include "app/info_dialogs.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/common_dialog.h"
#include "platform/user/message_box.h"
#include "resources/dialog_ids.h"
#include "transport/port_loading.h"
#include "transport/tempo_position.h"
#include "window_state/controls.h"
#include "window_state/help_topic.h"
#include "window_state/window_globals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kSoundFontFolder = "/usr/share/sounds/sf2";

// A scrollbar's steps for one setting: value = position * step.
struct Bar {
    const char* key; // the sound key it sets
    int minimum;
    int maximum;
    double step;
    const char* format;
};
const Bar kBars[kSynthBars] = {
    {"ReverbRoom", 0, 100, 0.01, "%.2f"}, {"ReverbLevel", 0, 100, 0.01, "%.2f"},
    {"ChorusLevel", 0, 100, 0.1, "%.1f"}, {"SynthGain", 0, 200, 0.01, "%.2f"},
    {"Polyphony", 1, 256, 16, "%.0f"},
};

// What the dialog shows; Set writes it.
platform::DeviceSettings shown;
// The SoundFont the profile named before Set: it stays when the new one
// fails to load, in the synth and in the profile.
std::string previousSoundFont;

void keepPreviousOnFailure(const std::string& problems) {
    if (problems.find(" stays") == std::string::npos) return;
    WritePrivateProfileString("Devices", "SoundFont",
                              previousSoundFont.empty() ? nullptr : previousSoundFont.c_str(),
                              profilePath.c_str());
}

const platform::SoundKey& keyNamed(const char* name) {
    for (const platform::SoundKey& key : platform::kSoundKeys)
        if (std::string(key.name) == name) return key;
    return platform::kSoundKeys[0];
}

void showBar(HWND dialog, int i) {
    const double value = platform::SoundValue(shown, keyNamed(kBars[i].key));
    char text[32];
    std::snprintf(text, sizeof text, kBars[i].format, value);
    SetDlgItemText(dialog, kSynthFirstFieldId + i, text);
    const int position = static_cast<int>(std::lround(value / kBars[i].step));
    SetScrollPos(GetDlgItem(dialog, kSynthFirstBarId + i), SB_CTL,
                 std::max(kBars[i].minimum, std::min(kBars[i].maximum, position)), TRUE);
}

// The SoundFont set, or the one the synth takes when none is.
void showSoundFont(HWND dialog) {
    std::string text = shown.soundFont;
    if (text.empty()) {
        const std::string installed = platform::FirstInstalledSoundFont();
        text = installed.empty() ? "(no General MIDI SoundFont installed)"
                                 : installed.substr(installed.rfind('/') + 1) + " (the default)";
    }
    SetDlgItemText(dialog, kSynthFontFieldId, text.c_str());
}

void openDialog(HWND dialog) {
    shown = platform::ReadDeviceSettings(profilePath.c_str());
    showSoundFont(dialog);
    SendMessage(GetDlgItem(dialog, kSynthReverbId), BM_SETCHECK, shown.reverb, 0);
    SendMessage(GetDlgItem(dialog, kSynthChorusId), BM_SETCHECK, shown.chorus, 0);
    for (int i = 0; i < kSynthBars; ++i) {
        SetScrollRange(GetDlgItem(dialog, kSynthFirstBarId + i), SB_CTL, kBars[i].minimum,
                       kBars[i].maximum, FALSE);
        showBar(dialog, i);
    }
    SetFocus(GetDlgItem(dialog, kSynthFontChooseId));
}

// A move of one of the scrollbars: its setting follows, and its field. (A
// position of 0 is a real one here, so the source is checked first.)
void scrolled(HWND dialog, UINT code, LPARAM lParam) {
    for (int i = 0; i < kSynthBars; ++i) {
        HWND scrollbar = GetDlgItem(dialog, kSynthFirstBarId + i);
        if (HIWORD(static_cast<std::uintptr_t>(lParam)) !=
            static_cast<WORD>(reinterpret_cast<std::uintptr_t>(scrollbar)))
            continue;
        int p = ScrollStep(scrollbar, code, lParam, kBars[i].minimum, kBars[i].maximum);
        if (code == SB_THUMBTRACK)
            p = std::max<int>(kBars[i].minimum, LOWORD(static_cast<std::uintptr_t>(lParam)));
        platform::SetSoundValue(shown, keyNamed(kBars[i].key), p * kBars[i].step);
        showBar(dialog, i);
    }
}

// Choose: a file dialog for SoundFonts in their folder; a file that is not
// one is named with the reason, and the choice stays as it was.
void chooseSoundFont(HWND dialog) {
    char file[4096] = {};
    OPENFILENAME record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = dialog;
    record.lpstrFilter = "SoundFonts (*.sf2, *.sf3)\0*.sf2;*.sf3\0All files\0*\0";
    record.nFilterIndex = 1;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.lpstrInitialDir = kSoundFontFolder;
    record.lpstrTitle = "SoundFont";
    record.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileName(&record)) return;
    if (const std::string problem = platform::SoundFontFileProblem(file); !problem.empty()) {
        const std::string text = std::string(file) + ":\n" + problem;
        MessageBox(dialog, text.c_str(), "SoundFont", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    shown.soundFont = file;
    showSoundFont(dialog);
}

// Set: the profile keeps the settings, and the open synth takes them up.
void setSettings(HWND dialog) {
    shown.reverb = IsDlgButtonChecked(dialog, kSynthReverbId) != 0;
    shown.chorus = IsDlgButtonChecked(dialog, kSynthChorusId) != 0;
    previousSoundFont = platform::ReadDeviceSettings(profilePath.c_str()).soundFont;
    platform::WriteSoundSettings(shown, profilePath.c_str());
    platform::DeviceSettings settings = platform::ReadDeviceSettings(profilePath.c_str());
    settings.newRecordingFiles = true;
    platform::ReconfigureMidiDevices(settings);
    if (settings.soundFont != previousSoundFont && PortsLoading())
        whenPortsLoaded(&keepPreviousOnFailure);
    watchLoadingPorts();
    EndDialog(dialog, 1);
}

} // namespace

INT_PTR SYNTHBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (helpKey(msg, wParam, kSynthHelpContext)) return TRUE;
    switch (msg) {
    case WM_INITDIALOG:
        openDialog(dialog);
        return FALSE;
    case WM_HSCROLL:
        scrolled(dialog, static_cast<UINT>(wParam), lParam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(static_cast<std::uintptr_t>(wParam))) {
        case kSynthFontChooseId:
            chooseSoundFont(dialog);
            return TRUE;
        case IDOK:
            setSettings(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case kSynthHelpId:
            showHelpTopic(kSynthHelpContext);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CTLCOLOR:
        return settingsDialogColour(wParam, lParam);
    default:
        return FALSE;
    }
}
