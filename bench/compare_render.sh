#!/usr/bin/env bash
# Offline render speed: quarn-play --render against fluidsynth -F on the same
# songs and SoundFont. Each renders a different tail after the music, so the
# speeds compared are seconds of audio written per second of wall time; the
# ratio is quarn's speed over fluidsynth's (above 1: quarn renders faster).
#
#   bench/compare_render.sh [BUILD_DIR] [SONG...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
soundfont="${SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}"
songs=("$@")
if [ ${#songs[@]} -eq 0 ]; then
  songs=("$build/bin/demo.mid" "$here/../../shared/midi/gen_mma_bigsong_f1.mid"
         "$here/../../shared/midi/openmsx_ultimate_run.mid")
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

best_of() { # best wall time of 3 runs of the command
  local best=""
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

audio_seconds() { # length of a WAV file in seconds
  python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())' "$1"
}

printf '%-32s %9s %9s %10s %10s %7s\n' song quarn_s fluid_s quarn_x fluid_x ratio
for song in "${songs[@]}"; do
  q=$(best_of "$build/bin/quarn-play" --soundfont "$soundfont" --render "$tmp/q.wav" "$song")
  f=$(best_of fluidsynth -ni -q -g 0.6 -F "$tmp/f.wav" "$soundfont" "$song")
  qx=$(echo "$(audio_seconds "$tmp/q.wav") / $q" | bc -l)
  fx=$(echo "$(audio_seconds "$tmp/f.wav") / $f" | bc -l)
  printf '%-32s %9.3f %9.3f %10.1f %10.1f %7.2f\n' "$(basename "$song")" "$q" "$f" "$qx" "$fx" \
    "$(echo "$qx / $fx" | bc -l)"
done
