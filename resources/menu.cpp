// The menu "QUARN": the texts, tabs and trailing blanks are the ones the
// program shows.
#include "resources/quarn_resources.h"
#include "window_state/command_ids.h"

using platform::user::MenuItemTemplate;
using platform::user::MenuTemplate;

namespace {

// Makes a command entry with no entries below it. In the texts "&" marks the access key and a tab
// starts the right-hand column. Flags of 0 leave the entry enabled and unchecked.
MenuItemTemplate item(const char* text, UINT id, UINT flags = 0) {
    return MenuItemTemplate{text, id, flags, {}};
}
// Has id 0 because a separator sends no command.
MenuItemTemplate separator() {
    return MenuItemTemplate{"", 0, MF_SEPARATOR, {}};
}
// Makes an entry that opens a submenu; nested calls build the tree from the inside out. The list
// is taken by value and moved into the entry. All popups have id 0, so an id cannot tell them
// apart. An empty list is allowed and gives a submenu without entries, as for the recent songs.
MenuItemTemplate popup(const char* text, std::vector<MenuItemTemplate> items) {
    return MenuItemTemplate{text, 0, MF_POPUP, std::move(items)};
}

} // namespace

// Builds the whole menu bar in its starting state: the flags set here are just the first ones, and
// the entries that depend on the program's state need updating as it runs. In the reset submenu
// None starts checked. GM and GS take the two ids after CMD_SONG_RESET_NONE, so those numbers must
// stay free for them in command_ids.h. Moving an entry changes its position but not the command it
// sends.
MenuTemplate quarnMenu() {
    return MenuTemplate{
        "QUARN",
        {
            popup("&File",
                  {item("Load &Song(s)\t *. Mid ", CMD_LOAD_SONGS),
                   item("Load Song-&List\t *. Sls ", CMD_LOAD_LIST), separator(),
                   // Grayed until there is a song list file or a song.
                   item("Sa&ve Song-List ", CMD_SAVE_LIST, MF_GRAYED),
                   item("Save Song-List &As\t *. Sls ", CMD_SAVE_LIST_AS, MF_GRAYED), separator(),
                   // Filled with the songs and lists opened last.
                   popup("&Recent Songs", {}), separator(),
                   item("Export Au&dio...", CMD_EXPORT_AUDIO), separator(),
                   item("&Exit", CMD_EXIT)}),
            popup("&Song-List",
                  {item("Clear &Song", CMD_CLEAR_SONG), item("Clear &All Songs", CMD_CLEAR_ALL),
                   item("Clear All Songs &Except ...", CMD_CLEAR_OTHERS)}),
            popup("&Commands",
                  {item("&Panic", CMD_PANIC), item("&Reset last Patches", CMD_RESET_PATCHES),
                   // Grayed until an override or the user's tempo.
                   item("Retake File-&Values", CMD_RETAKE_FILE_VALUES, MF_GRAYED)}),
            popup("&Options",
                  {item("Loop &Song", CMD_LOOP_SONG), item("Loop Song-&List", CMD_LOOP_LIST),
                   item("&Auto Start", CMD_AUTO_START),
                   item("Auto Load at Start &Up", CMD_AUTO_LOAD),
                   item("Show &Patch-Changes", CMD_SHOW_PATCH_CHANGES),
                   item("Save &Options", CMD_SAVE_OPTIONS), separator(),
                   item("Send MIDI &Clock", CMD_SEND_CLOCK),
                   item("Send MIDI Start/Stop/Co&nt.", CMD_SEND_TRANSPORT),
                   item("C&hase Controllers on Seek", CMD_CHASE_ON_SEEK), separator(),
                   item("&MIDI Port Selection", CMD_PORTS),
                   item("S&ynth Settings...", CMD_SYNTH_SETTINGS),
                   popup("&Reset before Each Song",
                         {item("&None", CMD_SONG_RESET_NONE, MF_CHECKED),
                          item("&GM", CMD_SONG_RESET_NONE + 1),
                          item("G&S", CMD_SONG_RESET_NONE + 2), item("&XG", CMD_SONG_RESET_XG)}),
                   item("&Timer Settings      ", CMD_TIMER_SETTINGS),
                   item("&Delay between Songs ", CMD_DELAY_SETTINGS),
                   item("Mi&xer App", CMD_MIXER_APP), separator(),
                   item("Lyr&ics\tCtrl+L", CMD_LYRICS)}),
            popup("&Help", {item("&Help Index ", CMD_HELP_INDEX), item("&About ", CMD_ABOUT)}),
        }};
}
