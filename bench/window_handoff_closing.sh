#!/usr/bin/env bash
# A second start while the first copy closes: the first copy runs with one
# song, gets SIGTERM 0 to 40 ms after the second `quarn SONG` was started,
# and each run counts where the second song went: kept by the first copy
# (it took the song before it closed), a window of the second copy's own,
# or lost (the second copy ended as handed over, and the first closed
# without the song). Runs on $DISPLAY, else on an Xvfb of its own.
#
#   bench/window_handoff_closing.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-40}"
. "$here/window_program.sh"
write_quiet_profile
cp "$build/bin/demo.mid" "$tmp/first.mid"
cp "$build/bin/demo.mid" "$tmp/second.mid"

kept=0 own=0 lost=0 failed=0
for i in $(seq "$runs"); do
  rm -f "$tmp/dump.txt"
  "$tmp/quarn" --dump-windows "$tmp/dump.txt" "$tmp/first.mid" 2>/dev/null &
  first=$!
  timeout 20 xdotool search --sync --onlyvisible --name '^QUARN' >/dev/null
  "$tmp/quarn" "$tmp/second.mid" 2>/dev/null &
  second=$!
  sleep "$(printf '0.%03d' $((RANDOM % 40)))"
  kill -TERM "$first"
  wait "$first" || true
  first=""
  # The second copy ends (handed over) or shows a window of its own.
  for _ in $(seq 200); do
    kill -0 "$second" 2>/dev/null || break
    xdotool search --onlyvisible --name '^QUARN' >/dev/null 2>&1 && break
    sleep 0.05
  done
  if kill -0 "$second" 2>/dev/null; then
    own=$((own + 1))
    kill -TERM "$second"
    wait "$second" || true
  else
    status=0
    wait "$second" || status=$?
    if [ "$status" -ne 0 ]; then
      failed=$((failed + 1))
      echo "run $i: the second copy ended with status $status"
    elif grep -q second.mid "$tmp/dump.txt"; then
      kept=$((kept + 1))
    else
      lost=$((lost + 1))
      echo "run $i: the second song was handed over and lost"
    fi
  fi
done
echo "runs: $runs, kept by the first copy: $kept, own window: $own, lost: $lost, failed: $failed"
