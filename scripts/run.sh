#!/usr/bin/env bash
# Builds the player and plays the demo song (or the song given). With a
# display (DISPLAY or WAYLAND_DISPLAY set) it starts the window program quarn
# on the song; without one it plays the song through the built-in synth with
# quarn-play, and on a machine without audio output renders it to a WAV file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
song="${1:-build/bin/demo.mid}"

play_without_window() {
  status=0
  build/bin/quarn-play "$song" || status=$?
  if [ "$status" -eq 3 ]; then
    mkdir -p out
    wav="$PWD/out/demo.wav"
    echo "No audio output could be opened; rendering the song instead."
    build/bin/quarn-play --render "$wav" "$song"
    echo "The song is in $wav"
    exit 0
  fi
  exit "$status"
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "A display is there (${DISPLAY:-$WAYLAND_DISPLAY}): starting the window program quarn on $song"
  status=0
  build/bin/quarn "$song" || status=$?
  # 0: the user closed the window. A program that could not reach the
  # display ends abnormally; the song is then played without a window.
  if [ "$status" -eq 0 ] || [ "$status" -eq 1 ]; then exit "$status"; fi
  echo "quarn could not run on this display (status $status); playing through quarn-play instead."
fi
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] ||
  echo "No display (DISPLAY and WAYLAND_DISPLAY are not set): playing through quarn-play."
play_without_window
