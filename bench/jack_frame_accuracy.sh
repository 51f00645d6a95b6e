#!/usr/bin/env bash
# JACK MIDI timing: how far from its send time each message lands in the
# JACK stream. A private JACK server on the dummy driver (48000 Hz, periods of
# 256 frames), jack_midi_dump -a as the receiver (absolute frame times), and
# quarn-play --dump-sent on the real clock (send times in milliseconds). The
# error of message i is its frame time minus its send time, less the median
# of that difference over the run (the fixed latency, and the dump's head
# start); p50, p99 and the
# largest absolute error are printed in milliseconds. The send log counts
# whole milliseconds, so 0.5 ms is the floor of what can be seen; a device
# that put every message at the start of its period would show errors up to
# one period (5.3 ms).
#
# A second figure takes the latency of the surrounding second instead of the
# whole run's, so that periods the dummy driver loses on a busy machine (it
# runs without real-time scheduling here) do not count as errors.
#
#   bench/jack_frame_accuracy.sh [BUILD_DIR] [SECONDS] [SONG...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
seconds="${2:-20}"
shift 2 || shift $# || true
songs=("$@")
if [ ${#songs[@]} -eq 0 ]; then
  songs=("$build/bin/demo.mid")
  for s in blupi_music001.mid openmsx_flying_scotsman.mid gen_mma_bigsong_f1.mid; do
    [ -f "$here/../../shared/midi/$s" ] && songs+=("$here/../../shared/midi/$s")
  done
fi
rate=48000
tmp="$(mktemp -d)"
export JACK_DEFAULT_SERVER="quarn-bench-$$" JACK_NO_START_SERVER=1
jackd_pid="" dump_pid=""
cleanup() {
  [ -n "$dump_pid" ] && kill "$dump_pid" 2>/dev/null || true
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 256 >"$tmp/jackd.log" 2>&1 &

jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1

for song in "${songs[@]}"; do
  client="quarn-bench-dump-$$"
  stdbuf -oL jack_midi_dump -a "$client" >"$tmp/dump.txt" 2>&1 &
  dump_pid=$!
  for _ in $(seq 100); do
    "$build/bin/quarn-play" --midi-api jack --list-devices 2>/dev/null | grep -q "$client:" && break
    sleep 0.1
  done
  "$build/bin/quarn-play" --midi-api jack --device "$client" --dump-sent --quiet \
    --max-seconds "$seconds" "$song" >"$tmp/sent.txt" 2>"$tmp/err.txt" || true
  sleep 0.5
  kill "$dump_pid" 2>/dev/null || true
  wait "$dump_pid" 2>/dev/null || true
  dump_pid=""
  python3 - "$tmp/sent.txt" "$tmp/dump.txt" "$rate" "$(basename "$song")" <<'EOF'
import statistics
import sys

sent_path, dump_path, rate, name = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
sent = []
for line in open(sent_path):
    words = line.split()
    if len(words) >= 3 and words[0].isdigit():
        sent.append((int(words[0]), " ".join(words[2:])))
dumped = []
for line in open(dump_path):
    if ":" not in line:
        continue
    head, rest = line.split(":", 1)
    if not head.strip().isdigit():
        continue
    data = []
    for w in rest.split():
        if len(w) == 2 and all(c in "0123456789abcdef" for c in w):
            data.append(w)
        else:
            break
    dumped.append((int(head), " ".join(data)))
if len(sent) != len(dumped) or any(s[1] != d[1] for s, d in zip(sent, dumped)):
    print(f"{name}: sent {len(sent)} messages, the port received {len(dumped)}: not the same")
    sys.exit(0)
offsets = [d[0] * 1000.0 / rate - s[0] for s, d in zip(sent, dumped)]


def report(label, errors):
    errors = sorted(errors)
    p = lambda q: errors[min(len(errors) - 1, int(q * len(errors)))]
    print(f"{name}: {len(errors)} messages, {label}: p50 {p(0.5):.3f} ms, p99 {p(0.99):.3f} ms, "
          f"max {errors[-1]:.3f} ms")


median = statistics.median(offsets)
report("error against the run's median offset", [abs(o - median) for o in offsets])
# Against the latency of the surrounding second: a server on the dummy
# driver without real-time scheduling loses whole periods against the wall
# clock when the machine is busy, which moves every later frame.
local = []
for i, (ms, _) in enumerate(sent):
    around = [o for (m, _), o in zip(sent, offsets) if abs(m - ms) <= 500]
    local.append(abs(offsets[i] - statistics.median(around)))
report("error against the latency of the surrounding second", local)
EOF
done
