// Control ids of the program's small dialogs, for their procedures.
#pragma once

// Static texts and frames that nothing addresses.
constexpr int kNoId = -1;

// "TimerDlg": scrollbars 111 (resolution) and 112 (period), their fields 113
// and 114, Set (1), Cancel (2) and Help (80).
constexpr int kTimerResolutionBarId = 111;
constexpr int kTimerPeriodBarId = 112;
constexpr int kTimerResolutionFieldId = 113;
constexpr int kTimerPeriodFieldId = 114;
constexpr int kTimerHelpId = 80;

// "SMFAboutBox" and "SMFIntroBox": the title line, the version text (243)
// and the icon; the About box adds the three resource lines (240 to 242)
// and Ok.
constexpr int kVersionTextId = 243;
constexpr int kSystemResourcesId = 240;
constexpr int kUserResourcesId = 241;
constexpr int kGdiResourcesId = 242;
