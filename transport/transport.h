// Starting, stopping and resuming playback, and preparing the play state
// after each song build.
#pragma once

#include "shared/records.h"

extern WORD timerResolutionSetting; // 0 until first read from the profile
extern WORD timerPeriodSetting;
extern WORD sendTransportOption; // send MIDI Start/Stop/Continue
extern WORD loopSongOption;
extern WORD loopListOption;
// 1 while the window waits before the next song (timer 3 runs), else 0.
extern WORD delayPending;

// The timer settings' range, in milliseconds.
constexpr WORD kTimerSettingMin = 1;
constexpr WORD kTimerSettingMax = 15;
// A timer setting of the profile's section Config (default 1), brought
// into the range: a hand-edited 0 or 99 would fail every start or be
// written back by the dialog.
WORD ReadTimerSetting(const char* key);

// False, told to the user, when the timer could not be made; the period
// begun is ended again.
bool StartTimer(SongHeader* song);
void StopTimer(SongHeader* song);
void StartPlayback();
// 1 when it stopped a running timer, else 0. Also ends a wait between
// songs.
int StopPlayback();
void TogglePlayback();
void ResumePlayback();
void ResetPlayState(SongHeader* song);
