#!/usr/bin/env bash
# Offline render speed: quarn-play --render against fluidsynth -F on the same
# songs and SoundFont. Prints seconds for each and the speed ratio
# (fluidsynth time / quarn time: above 1 means quarn renders faster).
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

printf '%-40s %10s %10s %8s\n' song quarn_s fluid_s ratio
for song in "${songs[@]}"; do
  q=$(best_of "$build/bin/quarn-play" --soundfont "$soundfont" --render "$tmp/q.wav" "$song")
  f=$(best_of fluidsynth -ni -q -g 0.6 -F "$tmp/f.wav" "$soundfont" "$song")
  printf '%-40s %10.3f %10.3f %8.2f\n' "$(basename "$song")" "$q" "$f" "$(echo "$f / $q" | bc -l)"
done
