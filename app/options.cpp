/*
 * Keeps three things in step: the option variables, the check marks in the menu and the keys of
 * the profile section "Options". Loading turns each stored number into a variable and a check
 * mark; toggleOption then flips one option by its command id. The chase and song-reset choices are
 * written to the profile as they change, while auto start, auto load, patch display and looping
 * wait for SaveOptions. The loop flags and the send-clock flag also go into the shared song
 * header, which is possible only while there is one.
 */
#include "app/options.h"

#include "platform/kernel/profile.h"
#include "song/song_header.h"
#include "songlist/song_list.h"
#include "transport/chase.h"
#include "transport/song_reset.h"
#include "transport/transport.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <cstdio>

namespace {
constexpr const char* kOptions = "Options";

// The cast keeps the low 16 bits, so a stored 65536 would read as 0.
WORD readValue(const char* key, int defaultValue) {
    return static_cast<WORD>(
        GetPrivateProfileInt(kOptions, key, defaultValue, profilePath.c_str()));
}

// An on/off option: any value but 0 (a hand-edited profile may hold 3) is
// on, and reads as 1, so that its menu item can turn it off again.
WORD readFlag(const char* key, int defaultValue) {
    return readValue(key, defaultValue) != 0 ? 1 : 0;
}

void check(HMENU menu, UINT id, bool on) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// A plain toggle: on and off swap (options are read as 0 or 1).
void togglePlain(HMENU menu, UINT id, WORD& option) {
    option = option ? 0 : 1;
    check(menu, id, option != 0);
}

// Loop Song and Loop Song-List exclude each other; a playing song obeys
// the change at once.
void toggleLoop(HMENU menu, UINT id, WORD& option, UINT otherId, WORD& other) {
    // Turning one loop on clears the other; turning it off leaves the other alone, so both may be
    // off but these steps never leave both on.
    if (option == 0) {
        check(menu, id, true);
        option = 1;
        check(menu, otherId, false);
        other = 0;
    } else if (option == 1) {
        check(menu, id, false);
        option = 0;
    }
    // Both flags are stored, since turning one on may have cleared the other.
    if (songHeader) {
        storeShared(songHeader->loopSong, loopSongOption);
        storeShared(songHeader->loopList, loopListOption);
    }
}

void writeFlag(const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileString(kOptions, key, text, profilePath.c_str());
}
} // namespace

// Reset before Each Song: one of its four items checked, the choice kept
// in the profile at once.
static void chooseSongReset(HMENU menu, SongReset reset) {
    songResetOption = reset;
    // Walks the four ids, which must be consecutive and in the order of the SongReset values: the
    // item at distance 2 from the first stands for the value 2.
    for (UINT id = CMD_SONG_RESET_NONE; id <= CMD_SONG_RESET_XG; ++id)
        check(menu, id, id == CMD_SONG_RESET_NONE + static_cast<UINT>(reset));
}

void LoadOptions(HMENU menu) {
    const WORD reset = readValue("SongReset", 0);
    // The range is tested before the cast, so a stored 7 becomes None and not a value without a
    // menu item.
    chooseSongReset(menu, reset <= 3 ? static_cast<SongReset>(reset) : SongReset::None);
    autoStartOption = readFlag("AutoStart", 1);
    // From here on items are only checked, not cleared, so the menu must come with them unchecked.
    if (autoStartOption) check(menu, CMD_AUTO_START, true);
    showPatchChangesOption = readFlag("ShowPatchChg", 0);
    if (showPatchChangesOption) check(menu, CMD_SHOW_PATCH_CHANGES, true);
    chaseOption = readFlag("ChaseOnSeek", 1);
    if (chaseOption) check(menu, CMD_CHASE_ON_SEEK, true);
    switch (readValue("Looping", 0)) {
    case 0:
        loopSongOption = loopListOption = 0;
        break;
    case 1:
        loopSongOption = 1;
        loopListOption = 0;
        check(menu, CMD_LOOP_SONG, true);
        break;
    case 2:
        loopListOption = 1;
        loopSongOption = 0;
        check(menu, CMD_LOOP_LIST, true);
        break;
    // Another number, such as 3, leaves both loop options and their check marks as they were.
    default:
        break;
    }
}

void loadAutoLoadOption(HMENU menu) {
    autoLoadOption = readFlag("AutoLoad", 1);
    if (autoLoadOption) check(menu, CMD_AUTO_LOAD, true);
}

bool toggleOption(HMENU menu, UINT id) {
    switch (id) {
    case CMD_AUTO_START:
        togglePlain(menu, id, autoStartOption);
        return true;
    case CMD_AUTO_LOAD:
        togglePlain(menu, id, autoLoadOption);
        return true;
    case CMD_SHOW_PATCH_CHANGES:
        togglePlain(menu, id, showPatchChangesOption);
        return true;
    case CMD_LOOP_SONG:
        toggleLoop(menu, id, loopSongOption, CMD_LOOP_LIST, loopListOption);
        return true;
    case CMD_LOOP_LIST:
        toggleLoop(menu, id, loopListOption, CMD_LOOP_SONG, loopSongOption);
        return true;
    case CMD_SEND_CLOCK:
        // The clock flag has no variable of its own here, only the one in the song header; without
        // a song the command counts as handled but changes nothing.
        if (songHeader) {
            const bool on = loadShared(songHeader->sendClock) == 0;
            check(menu, id, on);
            storeShared(songHeader->sendClock, on ? 1 : 0);
        }
        return true;
    case CMD_CHASE_ON_SEEK:
        // Kept in the profile at once.
        togglePlain(menu, id, chaseOption);
        writeFlag("ChaseOnSeek", chaseOption);
        return true;
    case CMD_SONG_RESET_NONE:
    case CMD_SONG_RESET_NONE + 1:
    case CMD_SONG_RESET_NONE + 2:
    case CMD_SONG_RESET_XG:
        chooseSongReset(menu, static_cast<SongReset>(id - CMD_SONG_RESET_NONE));
        writeFlag("SongReset", static_cast<int>(songResetOption));
        return true;
    case CMD_SEND_TRANSPORT:
        check(menu, id, !sendTransportOption);
        sendTransportOption = sendTransportOption ? 0 : 1;
        return true;
    default:
        return false;
    }
}

void SaveOptions() {
    writeFlag("AutoLoad", autoLoadOption);
    writeFlag("AutoStart", autoStartOption);
    writeFlag("ShowPatchChg", showPatchChangesOption);
    // Two flags share one key: 1 for the song loop, 2 for the list loop, 0 for neither, the same
    // numbers LoadOptions tells apart.
    writeFlag("Looping", loopSongOption ? 1 : loopListOption ? 2 : 0);
}
