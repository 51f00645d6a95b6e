#!/usr/bin/env bash
# The loudest sample of each song rendered by the built-in synth at a gain:
# "<peak> <song>" lines, loudest last, and the gain at which the loudest
# song would just reach full scale (32767). The synth's output scales with
# the gain, so one run at a low gain tells where clipping starts.
#
#   bench/gain_peaks.sh [BUILD_DIR] [GAIN] [SONG...]   (default: ../shared/midi)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
gain="${2:-0.2}"
shift 2 || shift $# || true
songs=("$@")
if [ ${#songs[@]} -eq 0 ]; then
  mapfile -t songs < <(find "$here/../../shared/midi" -type f \( -iname '*.mid' -o -iname '*.kar' \) | sort)
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export build gain tmp here
printf '%s\n' "${songs[@]}" | xargs -P "${JOBS:-4}" -I{} bash -c '
  wav="$tmp/$(basename "{}").wav"
  "$build/bin/quarn-play" --yes --quiet --gain "$gain" --render "$wav" "{}" >/dev/null 2>&1 || true
  [ -f "$wav" ] && python3 "$here/wav_peak.py" "$wav" | sed "s|$wav|{}|"
  rm -f "$wav"' | sort -n >"$tmp/peaks.txt"
cat "$tmp/peaks.txt"
awk -v g="$gain" 'END { if (NR) printf "loudest peak %d at gain %s: full scale at gain %.3f\n", $1, g, g * 32767 / $1 }' "$tmp/peaks.txt"
