// Command ids of the main window: menu items, buttons, list and combobox
// notifications. The numbers are fixed (the menu resource, the buttons and the
// second start use them); the engine's own notifications are in
// shared/records.h.
#pragma once

#include "platform/win_types.h"
#include "shared/records.h"

constexpr UINT CMD_EXIT = 11;
constexpr UINT CMD_LOAD_SONGS = 12;
constexpr UINT CMD_LOAD_LIST = 14;
constexpr UINT CMD_SAVE_LIST = 16;
constexpr UINT CMD_SAVE_LIST_AS = 17;
constexpr UINT CMD_START_STOP = 21;
constexpr UINT CMD_RESUME = 22;
constexpr UINT CMD_START = 23;
constexpr UINT CMD_PANIC = 25;
constexpr UINT CMD_RESET_PATCHES = 26;
constexpr UINT CMD_CLEAR_SONG = 27;
constexpr UINT CMD_CLEAR_ALL = 28;
constexpr UINT CMD_CLEAR_OTHERS = 29;
constexpr UINT CMD_LOOP_SONG = 31;
constexpr UINT CMD_LOOP_LIST = 32;
constexpr UINT CMD_PORTS = 33;
constexpr UINT CMD_AUTO_START = 35;
constexpr UINT CMD_SEND_CLOCK = 36;
constexpr UINT CMD_SEND_TRANSPORT = 37;
constexpr UINT CMD_SHOW_PATCH_CHANGES = 38;
constexpr UINT CMD_TIMER_SETTINGS = 39;
constexpr UINT CMD_SAVE_OPTIONS = 40;
constexpr UINT CMD_RETAKE_FILE_VALUES = 41;
constexpr UINT CMD_RETAKE_VALUES = CMD_RETAKE_FILE_VALUES; // the name the transport uses
constexpr UINT CMD_AUTO_LOAD = 42;
constexpr UINT CMD_CHASE_ON_SEEK = 43;
constexpr UINT CMD_LYRICS = 70; // opens and closes the lyrics window (Ctrl+L)
constexpr UINT CMD_MIXER_APP = 60;
constexpr UINT CMD_DELAY_SETTINGS = 61;
constexpr UINT CMD_SYNTH_SETTINGS = 90;
// Reset before Each Song: None, GM, GS, XG (in this order).
constexpr UINT CMD_SONG_RESET_NONE = 91;
constexpr UINT CMD_SONG_RESET_XG = 94;
constexpr UINT CMD_EXPORT_AUDIO = 95;
constexpr UINT CMD_ABOUT = 81;
constexpr UINT CMD_HELP_INDEX = 85;
constexpr UINT CMD_BACK = 151;
// File → Recent Songs: entry n (0-based) is CMD_RECENT_FIRST + n.
constexpr UINT CMD_RECENT_FIRST = 170;
constexpr UINT kRecentCount = 8;

// Control ids that are also command ids (their notifications arrive as
// WM_COMMAND with the control's id).
constexpr UINT ID_TRACK_LIST = 205;
constexpr UINT ID_SONG_LIST = 206;
constexpr UINT ID_CHANNEL_COMBO = 207;
constexpr UINT ID_PATCH_COMBO = 208;
constexpr UINT ID_PORT_COMBO = 209;
