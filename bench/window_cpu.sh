#!/usr/bin/env bash
# What the window program costs while it plays and while it waits: the whole
# process's CPU time (user + system, every thread, from /proc) over a window
# of SECONDS, with the recorder as the only device, in three cases:
#   demo   the demo song playing (Loop Song, so it lasts the whole window)
#   dense  a generated song of 1000 note events a second playing, one
#          every millisecond (every call of the timer has work)
#   chords the same events ten at once, every 10 ms
#   idle   the demo loaded, the recorder selected, nothing playing
# Also prints the process's wake-ups (context switches of every thread) per
# second, and each named thread's share. Runs on $DISPLAY, else on an Xvfb of
# its own.
#
#   bench/window_cpu.sh [BUILD_DIR] [SECONDS] [CASE...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
seconds="${2:-30}"
shift $(($# > 2 ? 2 : $#))
cases=("${@:-demo dense chords idle}")
cases=(${cases[*]})
. "$here/window_program.sh"

# Format-0 songs of 1000 note events a second for 40 s (500 ticks a quarter
# at 120 BPM: a tick is a millisecond), on 8 channels: one event every
# millisecond (dense), or ten at once every 10 ms (chords).
dense_song() { # FILE EVENTS-AT-ONCE
  python3 - "$1" "$2" <<'PY'
import struct, sys
at_once = int(sys.argv[2])
events = bytearray()
def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)
for n in range(40000):
    ch = n % 8
    note = 48 + (n // 8) % 24
    status = 0x90 | ch if (n // 8) % 2 == 0 else 0x80 | ch
    delta = at_once if n and n % at_once == 0 else 0
    events += vlq(delta) + bytes([status, note, 80])
events += b"\x00\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 500))
    f.write(b"MTrk" + struct.pack(">I", len(events)) + events)
PY
}
dense_song "$tmp/dense.mid" 1
dense_song "$tmp/chords.mid" 10

# Device 1 is the recorder (device 0 the built-in synth, found or not).
recorder=$("$build/bin/quarn-play" --list-devices | sed -n 's/^\([0-9]*\): MIDI Recorder$/\1/p')
profile() { # AUTOSTART LOOPING
  cat > "$tmp/quarn.ini" <<INI
[Config]
MidiOutPorts=$((1 << recorder))
[Options]
AutoStart=$1
AutoLoad=0
Looping=$2
[Devices]
MidiApi=none
RecorderFile=$tmp/recording.mid
INI
}

ticks() { # PID: user + system clock ticks of the whole process
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
switches() { # PID: context switches of the live threads
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { printf "%.0f\n", s }'
}
thread_ns() { # PID: "name ns" per live thread
  for t in /proc/"$1"/task/*; do
    printf '%s:%s %s\n' "${t##*/}" "$(tr ' ' '_' < "$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")"
  done 2>/dev/null
}

hz=$(getconf CLK_TCK)
measure() { # CASE SONG AUTOSTART LOOPING
  profile "$3" "$4"
  # A channel folder of its own: the copy of the case before, still ending,
  # takes no start.
  mkdir -m 700 "$tmp/run-$1"
  XDG_RUNTIME_DIR="$tmp/run-$1" "$tmp/quarn" "$2" >/dev/null 2>&1 &
  first=$!
  until xdotool search --onlyvisible --name '^QUARN' >/dev/null 2>&1; do
    kill -0 "$first" 2>/dev/null || { echo "quarn ended before its window showed" >&2; exit 1; }
    sleep 0.05
  done
  sleep 3 # the splash has gone, playing has settled
  local t0 r0 s0 t1 r1 s1 w0 w1
  thread_ns "$first" > "$tmp/threads0"
  t0=$(ticks "$first"); s0=$(switches "$first")
  w0=$(date +%s%N)
  sleep "$seconds"
  t1=$(ticks "$first"); s1=$(switches "$first")
  w1=$(date +%s%N)
  thread_ns "$first" > "$tmp/threads1"
  kill -TERM "$first"
  wait "$first" || true
  first=""
  # The threads alive at both ends (schedstat, in ns), summed.
  local r
  r=$(join <(sort "$tmp/threads0") <(sort "$tmp/threads1") |
    awk '{ s += $3 - $2 } END { printf "%.0f\n", s }')
  awk -v c="$1" -v t="$((t1 - t0))" -v r="$r" -v s="$((s1 - s0))" \
      -v w="$((w1 - w0))" -v hz="$hz" 'BEGIN {
    printf "%-6s cpu %.3f %% of a core (schedstat), %.2f %% (stat ticks); %.0f wake-ups/s\n",
           c, 100 * r / w, 100 * t / hz / (w / 1e9), s / (w / 1e9) }'
  join <(sort "$tmp/threads0") <(sort "$tmp/threads1") |
    awk -v w="$((w1 - w0))" '{ d = $3 - $2; if (d > 0) printf "         %-24s %.3f %%\n", $1, 100 * d / w }'
}

for c in "${cases[@]}"; do
  case "$c" in
  demo) measure demo "$build/bin/demo.mid" 1 1 ;;
  dense) measure dense "$tmp/dense.mid" 1 1 ;;
  chords) measure chords "$tmp/chords.mid" 1 1 ;;
  idle) measure idle "$build/bin/demo.mid" 0 0 ;;
  *) echo "unknown case $c (demo, dense, chords, idle)" >&2; exit 2 ;;
  esac
done
