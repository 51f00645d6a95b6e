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

// "SynthDlg": the SoundFont's field (130) and Choose (131); the Reverb and
// Chorus boxes (132, 133); the scrollbars of reverb room, reverb level,
// chorus level, gain and polyphony (134 to 138) with their fields (139 to
// 143); Set (1), Cancel (2) and Help (80).
constexpr int kSynthFontFieldId = 130;
constexpr int kSynthFontChooseId = 131;
constexpr int kSynthReverbId = 132;
constexpr int kSynthChorusId = 133;
constexpr int kSynthFirstBarId = 134;
constexpr int kSynthBars = 5;
constexpr int kSynthFirstFieldId = kSynthFirstBarId + kSynthBars;
constexpr int kSynthHelpId = 80;

// "ExportDlg": the song's name (150), percent and time left (151), Cancel (2).
constexpr int kExportSongId = 150;
constexpr int kExportProgressId = 151;
