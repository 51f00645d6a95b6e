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

void StartTimer(SongHeader* song);
void StopTimer(SongHeader* song);
void StartPlayback();
// 1 when it stopped a running timer, else 0. Also ends a wait between
// songs.
int StopPlayback();
void TogglePlayback();
void ResumePlayback();
void ResetPlayState(SongHeader* song);
