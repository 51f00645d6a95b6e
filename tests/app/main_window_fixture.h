// The main window on the window model without a display: a program folder
// of its own (patch names, profile), test MIDI devices whose sends are
// recorded, the virtual clock, and a recording message presenter.
#pragma once

#include "app/main_window.h"
#include "app/win_main.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/kernel/profile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"
#include "shared/records.h"
#include "song/smf_builder.h"
#include "song/song_blocks.h"
#include "song/song_header.h"
#include "support/files.h"
#include "support/presenters.h"
#include "support/send_log.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// From resources/quarn_resources.h, whose animation frame pictures share a
// name with the window's frame counter.
void registerQuarnResources();

namespace apptest {

namespace fs = std::filesystem;

// Every message that reached a test device, in order.
using testsupport::SendLog;
using testsupport::SentMessage;

// A song of `notes` quarter notes on channel 1 in track 1 (track 0 holds
// the tempo), 96 ticks per quarter.
inline smf::Bytes songOfNotes(int notes, int velocity = 100) {
    smf::Track conductor;
    conductor.tempo(0, 500000).text(0, 0x03, "Conductor").end();
    smf::Track melody;
    melody.text(0, 0x03, "Melody").event(0, {0xC0, 5});
    for (int i = 0; i < notes; ++i)
        melody
            .event(0, {0x90, static_cast<std::uint8_t>(60 + i % 12),
                       static_cast<std::uint8_t>(velocity)})
            .event(96, {0x80, static_cast<std::uint8_t>(60 + i % 12), 0});
    melody.end();
    return smf::file(1, 96, {conductor, melody});
}

class MainWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::UseVirtualClock(1000);
        platform::gdi::Install();
        registerQuarnResources();
        connectLayers();
    }

    void SetUp() override {
        writePatchNames();
        workDir = dir_.path().string();
        // The desktop's recent files of the test's own.
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        profilePath = (dir_ / "quarn.ini").string();
        writeProfile("Config", "MidiOutPorts", "1");
        writeProfile("Options", "AutoStart", "0");
        platform::UseTestMidiDevices({{"dev0"}, {"dev1"}});
        log_.observeSends();
    }

    void TearDown() override {
        closeWindow();
        SendLog::stopObserving();
        currentSongPath.clear();
        startSongPath.clear();
        // The next test starts as the program does: no song loaded.
        if (songHeader) {
            releaseBlock(fileBufferBlock);
            releaseBlock(trackTableBlock);
            releaseBlock(eventListBlock);
            *songHeader = SongHeader{};
            songHeader = nullptr;
        }
    }

    void writePatchNames() {
        std::ofstream out(dir_ / "gmsnds.tab", std::ios::binary);
        for (int p = 0; p < 128; ++p)
            out << "Patch " << p << "\r\n";
    }

    void writeProfile(const char* section, const char* key, const std::string& value) {
        WritePrivateProfileString(section, key, value.c_str(), profilePath.c_str());
    }
    std::string readProfile(const char* section, const char* key) {
        char value[4096] = {};
        GetPrivateProfileString(section, key, "", value, sizeof value, profilePath.c_str());
        return value;
    }

    std::string writeSong(const std::string& name, const smf::Bytes& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Opens the main window as the program does; null when it was not made.
    HWND open(std::vector<std::string> songs = {}) {
        CommandLine line;
        line.songs = std::move(songs);
        HWND hwnd = openMainWindow(line, SW_SHOWNORMAL);
        pump();
        return hwnd;
    }

    // Dispatches what is waiting (posted messages, paints, due timers).
    void pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit_ = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

    // Runs the virtual clock `ms` on, dispatching as the message loop would.
    void run(DWORD ms) {
        platform::RunVirtualClockUntil(timeGetTime() + ms);
        pump();
    }

    // Closes the main window as the user's Exit does, and the ports after
    // the loop.
    void closeWindow() {
        if (mainWindow && IsWindow(mainWindow)) {
            SendMessage(mainWindow, WM_COMMAND, CMD_EXIT, 0);
            pump();
            StopAndClosePorts();
        }
        mainWindow = nullptr;
    }

    std::vector<std::string> listTexts(HWND hwnd) {
        std::vector<std::string> out;
        for (const auto& item : platform::user::ListItems(hwnd))
            out.push_back(item.text);
        return out;
    }

    std::string textOf(HWND hwnd) {
        char text[256] = {};
        GetWindowText(hwnd, text, sizeof text);
        return text;
    }

    RECT rectOf(HWND hwnd) {
        platform::user::WindowInfo info;
        platform::user::GetWindowInfo(hwnd, &info);
        return info.rect;
    }

    RECT clientOf(HWND hwnd) {
        RECT r{};
        GetClientRect(hwnd, &r);
        return r;
    }

    testsupport::TempDir dir_{"quarn-app"};
    SendLog log_;
    RecordingPresenter boxes_;
    bool quit_ = false;
};

} // namespace apptest
