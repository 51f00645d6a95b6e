#!/usr/bin/env bash
# A same-user client that sends the channel a byte every 1.5 s, and then a
# second start: how long the second start takes, whether it handed its song
# over, and when the running copy cut the slow client off. Runs on
# $DISPLAY, else on an Xvfb of its own.
#
#   bench/window_handoff_slow_client.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
. "$here/window_program.sh"
write_quiet_profile
cp "$build/bin/demo.mid" "$tmp/first.mid"
cp "$build/bin/demo.mid" "$tmp/second.mid"

"$tmp/quarn" "$tmp/first.mid" 2>/dev/null &
first=$!
timeout 20 xdotool search --sync --onlyvisible --name '^QUARN' >/dev/null
python3 - "$XDG_RUNTIME_DIR/quarn/quarn.socket" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
start = time.monotonic()
for i in range(12):
    try:
        s.send(b"Q")
    except OSError:
        print(f"slow client cut off after {time.monotonic() - start:.1f} s")
        break
    time.sleep(1.5)
else:
    print("slow client never cut off")
PY
slow=$!
sleep 0.5
start=$(date +%s%N)
"$tmp/quarn" "$tmp/second.mid" 2>/dev/null &
second=$!
for _ in $(seq 400); do
  kill -0 "$second" 2>/dev/null || break
  [ "$(xdotool search --onlyvisible --name '^QUARN' | wc -l)" -ge 2 ] && break
  sleep 0.05
done
ms=$((($(date +%s%N) - start) / 1000000))
if kill -0 "$second" 2>/dev/null; then
  echo "second start opened a window of its own after $ms ms"
  kill -TERM "$second"
  wait "$second" || true
else
  status=0
  wait "$second" || status=$?
  echo "second start ended with status $status after $ms ms"
fi
wait "$slow"
