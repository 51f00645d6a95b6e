/*
 * Lets the user export the loaded song or the whole song list, and shows the progress in a
 * modeless dialog. ExportAudio gathers the choices, builds one job per song and starts an
 * AudioExport; a timer on the main window then calls pollProc, which advances the export and
 * refreshes the dialog. running and progressDialog hold the state between ticks. Success, failure
 * and Cancel all end in endExport, which clears both.
 */
#include "app/export_dialog.h"

#include "app/audio_export.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/common_dialog.h"
#include "platform/user/message_box.h"
#include "resources/dialog_ids.h"
#include "song/song_header.h"
#include "songlist/song_list.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr UINT kPollMs = 100;
constexpr const char* kTitle = "Export Audio";
// In the order of the filters in chooseFile, whose one-based index picks from this array.
constexpr const char* kExtensions[] = {".wav", ".flac", ".ogg"};

// Set while an export is under way; ExportAudio refuses a second one by it.
std::unique_ptr<AudioExport> running;
HWND progressDialog = nullptr;

std::string baseName(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    // "/m/a.b.mid" gives "a.b", while ".mid" keeps its leading dot.
    std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void showProgress() {
    if (!progressDialog || !running) return;
    const ExportJob& job = running->job();
    std::string song = baseName(job.song);
    if (running->jobCount() > 1)
        song += " (" + std::to_string(running->jobIndex() + 1) + " of " +
                std::to_string(running->jobCount()) + ")";
    SetDlgItemText(progressDialog, kExportSongId, song.c_str());
    char text[64];
    // Negative until the render has reported some progress; until then the percentage stands
    // alone.
    const double left = running->secondsLeft();
    const int percent = static_cast<int>(running->fraction() * 100);
    if (left < 0)
        std::snprintf(text, sizeof text, "%d %%", percent);
    else
        std::snprintf(text, sizeof text, "%d %%, %d:%02d left", percent,
                      static_cast<int>(left) / 60, static_cast<int>(std::lround(left)) % 60);
    SetDlgItemText(progressDialog, kExportProgressId, text);
}

// `message` by value: it may be the running export's own text, which goes
// with the export before the box shows it.
void endExport(std::string message, UINT icon) {
    // The message box runs a message loop of its own, so the timer, the dialog and the export are
    // gone before it opens and no tick can find them half cleared.
    KillTimer(mainWindow, TIMER_EXPORT);
    if (progressDialog) DestroyWindow(progressDialog);
    progressDialog = nullptr;
    running.reset();
    if (!message.empty()) MessageBox(mainWindow, message.c_str(), kTitle, MB_OK | icon);
}

void pollProc(HWND, UINT, std::uintptr_t, DWORD) {
    // A tick that was already on its way when the export ended finds nothing to do.
    if (!running) return;
    if (running->poll()) {
        showProgress();
        return;
    }
    // Copies, because failure() and job() return references into the export that endExport
    // destroys.
    const std::string failure = running->failure();
    // After a full success the index has run past the end and job() falls back to entry 0, so this
    // is the first job's file.
    const std::string last = running->job().file;
    const std::size_t count = running->jobCount();
    if (!failure.empty())
        endExport(failure, MB_ICONEXCLAMATION);
    else
        endExport(count > 1 ? "Exported " + std::to_string(count) + " songs beside " + last
                            : "Exported to " + last,
                  MB_ICONINFORMATION);
}

// The file the user names, its extension one of the three formats.
std::string chooseFile(HWND hwnd, const std::string& proposal) {
    // The buffer goes in with the proposed name and comes back with the chosen path.
    char file[4096] = {};
    std::snprintf(file, sizeof file, "%s", proposal.c_str());
    OPENFILENAME record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = hwnd;
    // Names and patterns alternate, each ended by a null; the literal's own final null closes the
    // list.
    record.lpstrFilter = "WAV (*.wav)\0*.wav\0FLAC (*.flac)\0*.flac\0Ogg Vorbis (*.ogg)\0*.ogg\0";
    record.nFilterIndex = 1;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.lpstrTitle = kTitle;
    record.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    // An empty result tells the caller that no file was chosen.
    if (!GetSaveFileName(&record)) return {};
    std::string path = file;
    for (const char* extension : kExtensions)
        if (HasExtension(path.c_str(), extension)) return path;
    // An extension typed by the user has already won above. Otherwise the filter decides: "take"
    // with filter 3 becomes "take.ogg", and an index outside 1 to 3 counts as WAV.
    const DWORD chosen =
        record.nFilterIndex >= 1 && record.nFilterIndex <= 3 ? record.nFilterIndex : 1;
    return path + kExtensions[chosen - 1];
}

} // namespace

// Gives one entry per track that has something set, numbered from 0: a muted track 2 with a volume
// of 90 set gives "2:mute,volume=90". The fields are read through loadShared because playback may
// be changing them.
std::vector<std::string> trackSettingsOfLoadedSong() {
    std::vector<std::string> tracks;
    if (!songHeader || !songHeader->trackTable) return tracks;
    for (int t = 0; t < songHeader->trackCount; ++t) {
        const TrackRecord& track = songHeader->trackTable[t];
        std::string set;
        auto add = [&set](const std::string& item) { set += (set.empty() ? "" : ",") + item; };
        if (loadShared(track.portCount) == 0) add("mute");
        if (loadShared(track.channelChanges) == 0 && loadShared(track.channel) != 0)
            add("channel=" + std::to_string(loadShared(track.channel)));
        // A negative count marks a value set by hand, as for volume and pan below; a patch above
        // 127 is no MIDI program and is left out.
        if (loadShared(track.patchChanges) < 0 && loadShared(track.patch) <= 127)
            add("patch=" + std::to_string(loadShared(track.patch)));
        if (loadShared(track.volumeChanges) < 0)
            add("volume=" + std::to_string(loadShared(track.volume)));
        if (loadShared(track.panChanges) < 0) add("pan=" + std::to_string(loadShared(track.pan)));
        if (!set.empty()) tracks.push_back(std::to_string(t) + ":" + set);
    }
    return tracks;
}

void ExportAudio(HWND hwnd) {
    if (running) {
        // The progress dialog leaves the main window usable, so the command can arrive again
        // during an export.
        SetFocus(progressDialog);
        return;
    }
    const LRESULT listed = songList ? SendMessage(songList, LB_GETCOUNT, 0, 0) : 0;
    bool everySong = false;
    if (listed > 1) {
        const int answer = MessageBox(
            hwnd,
            "Export every song of the song list?\n\nYes: every song, each into its own file "
            "beside the one you name.\nNo: the loaded song only.",
            kTitle, MB_YESNO | MB_ICONQUESTION);
        everySong = answer == IDYES;
    }
    if (!everySong && currentSongPath.empty()) {
        MessageBox(hwnd, "There is no song to export: load one first.", kTitle,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::string first = everySong ? songAt(songList, 0) : currentSongPath;
    const std::string file = chooseFile(hwnd, baseName(first) + ".wav");
    if (file.empty()) return;

    std::vector<ExportJob> jobs;
    if (everySong) {
        const std::string folder = DirectoryOf(file);
        // chooseFile's path ends in one of kExtensions, so the last dot begins the extension.
        const std::string extension = file.substr(file.rfind('.'));
        for (LRESULT i = 0; i < listed; ++i) {
            const std::string song = songAt(songList, i);
            // The named file gives just the folder and the format: /out/x.flac turns a.mid into
            // /out/a.flac. The track settings belong to the loaded song, so other songs go without
            // any.
            jobs.push_back({song, folder + "/" + baseName(song) + extension,
                            song == currentSongPath ? trackSettingsOfLoadedSong()
                                                    : std::vector<std::string>()});
        }
    } else {
        jobs.push_back({currentSongPath, file, trackSettingsOfLoadedSong()});
    }
    platform::DeviceSettings sound = platform::ReadDeviceSettings(profilePath.c_str());
    running = std::make_unique<AudioExport>();
    if (!running->start(std::move(jobs), sound)) {
        // Neither timer nor dialog exists yet; endExport copes with that and clears running, so
        // that a later export can start.
        endExport(running->failure(), MB_ICONEXCLAMATION);
        return;
    }
    progressDialog = CreateDialog(appInstance, "ExportDlg", hwnd, EXPORTBOX);
    showProgress();
    // With a callback given, the ticks go to pollProc and not to the window's own timer handling.
    SetTimer(mainWindow, TIMER_EXPORT, kPollMs, reinterpret_cast<void*>(&pollProc));
}

INT_PTR EXPORTBOX(HWND, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(static_cast<std::uintptr_t>(wParam)) != IDCANCEL) return FALSE;
        // The render ends and its partial file goes.
        if (running) running->cancel();
        // The empty message closes the dialog without a box, since the user asked for the end.
        endExport("", 0);
        return TRUE;
    default:
        return FALSE;
    }
}
