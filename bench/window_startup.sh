#!/usr/bin/env bash
# Start-up time of the window program: from the start of `quarn SONG` until
# its main window is mapped on the X display. Measured in one run for the
# recorder alone and for the built-in synth with each SoundFont installed
# (TimGM6mb, FluidR3_GM, or $SOUNDFONT), which loads on a thread of its own
# while the window comes up. The synth renders to a file, so no audio device
# is needed. Runs on $DISPLAY, else on an Xvfb of its own. Prints each run,
# the medians in milliseconds and each median against the recorder's.
#
#   bench/window_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-9}"
fonts=()
for f in ${SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2}; do
  [ -r "$f" ] && fonts+=("$f")
done
[ ${#fonts[@]} -gt 0 ] || { echo "no SoundFont found" >&2; exit 1; }
# The program's copy in a folder of its own, so that its profile there
# names the devices and the SoundFont.
. "$here/window_program.sh"

# profile PORTS SOUNDFONT: device 0 is the synth, device 1 the recorder.
profile() {
  cat > "$tmp/quarn.ini" <<INI
[Config]
MidiOutPorts=$1
[Options]
AutoStart=0
[Devices]
SoundFont=$2
AudioDriver=file
AudioFile=$tmp/out.wav
RecorderFile=$tmp/out.mid
MidiApi=none
INI
}

# measure LABEL: the median of $runs starts, kept in $median.
measure() {
  local times=() start end pid ms
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$tmp/quarn" "$build/bin/demo.mid" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name '^QUARN' >/dev/null 2>&1; do
      kill -0 "$pid" 2>/dev/null || { echo "quarn ended before its window showed" >&2; exit 1; }
    done
    end=$(date +%s%N)
    kill -TERM "$pid"
    wait "$pid" || true
    ms=$(((end - start) / 1000000))
    times+=("$ms")
    echo "$1: window shown after $ms ms"
  done
  local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  median=${sorted[$((runs / 2))]}
}

profile 2 "${fonts[0]}"
measure recorder
base=$median
summary="median: recorder alone $base ms"
for f in "${fonts[@]}"; do
  profile 1 "$f"
  name=$(basename "$f" .sf2)
  measure "$name"
  summary+="; $name $median ms ($(echo "scale=2; $median / $base" | bc)x)"
done
echo "$summary over $runs runs each"
