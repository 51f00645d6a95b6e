// The Options menu: reading the saved options at start, the toggles with
// their check marks, and Save Options.
#pragma once

#include "platform/user/user.h"

// Reads AutoStart, ShowPatchChg and Looping and sets their check marks.
void LoadOptions(HMENU menu);
// Reads AutoLoad; checks its item when it is on.
void loadAutoLoadOption(HMENU menu);
// The toggles of commands 31, 32, 35, 36, 37, 38 and 42; false for another id.
bool toggleOption(HMENU menu, UINT id);
// Writes AutoLoad, AutoStart, ShowPatchChg and Looping.
void SaveOptions();
