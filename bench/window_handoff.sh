#!/usr/bin/env bash
# A second start of the window program with a song: the time from starting
# the second `quarn SONG` until the running copy's title names that song
# (the second copy hands the song over and ends; the first loads it). Runs
# on $DISPLAY, else on an Xvfb of its own. Prints each run and the median,
# in milliseconds.
#
#   bench/window_handoff.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-9}"
# The program's copy with a profile of its own (no devices to open).
. "$here/window_program.sh"
write_quiet_profile
for i in $(seq "$runs"); do cp "$build/bin/demo.mid" "$tmp/song$i.mid"; done

"$tmp/quarn" >/dev/null 2>&1 &
first=$!
until xdotool search --onlyvisible --name '^QUARN' >/dev/null 2>&1; do
  kill -0 "$first" 2>/dev/null || { echo "quarn ended before its window showed" >&2; exit 1; }
  sleep 0.05
done
sleep 1 # the splash has gone

times=()
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  "$tmp/quarn" "$tmp/song$i.mid"
  until xdotool search --onlyvisible --name "song$i\\.mid\\]\$" >/dev/null 2>&1; do :; done
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  times+=("$ms")
  echo "song $i playing in the first copy after $ms ms"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "median: ${sorted[$((runs / 2))]} ms over $runs runs"
