#!/usr/bin/env bash
# Builds the player and plays the demo song through the built-in synth. On a
# machine without audio output it renders the song to a WAV file instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
song="${1:-build/bin/demo.mid}"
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
