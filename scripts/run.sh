#!/usr/bin/env bash
# Builds the player and plays the demo song (or the song given). With a
# display (DISPLAY or WAYLAND_DISPLAY set) it starts the window program quarn
# on the song; without one it plays the song through the built-in synth with
# quarn-play, and on a machine without audio output renders it to a WAV file.
# A relative SONG is taken from the folder the script is started in.
set -euo pipefail
song="${1:-}"
case "$song" in
'' | - | /*) ;;
*) song="$PWD/$song" ;;
esac
cd "$(dirname "$0")/.."
scripts/setup.sh
song="${song:-build/bin/demo.mid}"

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
  # Status 3: the display could not be opened; the song is then played
  # without a window. Anything else is quarn's own answer.
  [ "$status" -eq 3 ] || exit "$status"
  echo "quarn could not open the display; playing through quarn-play instead."
fi
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] ||
  echo "No display (DISPLAY and WAYLAND_DISPLAY are not set): playing through quarn-play."
play_without_window
