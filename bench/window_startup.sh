#!/usr/bin/env bash
# Start-up time of the window program: from the start of `quarn SONG` until
# its main window is mapped on the X display, with the built-in synth on the
# TimGM6mb SoundFont (loaded during the window's creation). The synth renders
# to a file, so no audio device is needed. Runs on $DISPLAY, else on an Xvfb
# of its own. Prints each run and the median, in milliseconds.
#
#   bench/window_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-7}"
soundfont="${SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}"
# The program's copy in a folder of its own, so that its profile there
# names the synth and the SoundFont.
. "$here/window_program.sh"
cat > "$tmp/quarn.ini" <<INI
[Config]
MidiOutPorts=1
[Options]
AutoStart=0
[Devices]
SoundFont=$soundfont
AudioDriver=file
AudioFile=$tmp/out.wav
MidiApi=none
INI

times=()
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
  echo "window shown after $ms ms"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "median: ${sorted[$((runs / 2))]} ms over $runs runs (SoundFont $(basename "$soundfont"))"
