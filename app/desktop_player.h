// What the desktop's player controls (MPRIS) see of the main window and do
// with it: the state as the window shows it, and each request turned into
// the command a button or a menu item gives. Window thread only.
#pragma once

#include <cstdint>
#include <string>

namespace desktop {

enum class PlaybackStatus { Stopped, Paused, Playing };
enum class LoopStatus { None, Track, Playlist };

// Playing while the timer runs; Paused when stopped inside the song (a
// Resume goes on there); Stopped at the beginning, at the end or without a
// song.
PlaybackStatus playbackStatus();
// A song is loaded (the window's Start would play it).
bool songLoaded();
// Where playback stands and how long the song is, in microseconds from its
// own tempo map (the user's tempo throughout once set).
std::int64_t positionMicroseconds();
std::int64_t lengthMicroseconds();
// The loaded song's title: its karaoke @T line, else the first track's name,
// else its file name (loadedSongTitle).
std::string songTitle();
// The loaded song's path; empty without a song.
std::string songPath();
// An object path naming the loaded song's song-list entry (its index), or
// the song itself when it is not in the list; "/org/mpris/MediaPlayer2/
// TrackList/NoTrack" without a song.
std::string trackId();
// Next and Back move to another entry: the list holds one besides the song.
bool canGoNext();
bool canGoPrevious();
LoopStatus loopStatus();
// Counts every seek of playback (scrollbar, key or request), so that the
// controls are told of each.
std::uint32_t seekCount();

// The requests. Each is ignored while a dialog of the window is open (its
// buttons cannot be pressed then either).
void play();  // Resume where a Stop left, else Start
void pause(); // Stop, the position kept
void playPause();
void stop(); // Stop, back to the beginning
void next();
void previous();
// Moves by `offsetUs` (negative: back), to the start of the beat there;
// beyond the end it is Next.
void seekBy(std::int64_t offsetUs);
// Moves to `positionUs` when `id` is the loaded song's track id and the
// position lies within the song; false otherwise.
bool setPosition(const std::string& id, std::int64_t positionUs);
// Opens a local song or song-list file as a drop of it does (the song
// list's intake); false for a path that is not a regular file.
bool openPath(const std::string& path);
void setLoopStatus(LoopStatus status);
void raise();
void quit();

} // namespace desktop
