#!/usr/bin/env bash
# Fuzzes the song loader with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) for N seconds (default 60), seeded with the
# shared MIDI files. Fails on any crash, hang or sanitizer report; the
# failing input is kept in <build dir>/fuzz-artifacts/ and should become a
# test case in tests/song.
#
#   scripts/fuzz.sh [SECONDS]
#   QUARN_FUZZ_BUILD_DIR (default build-fuzz), QUARN_SHARED_MIDI (seed files)
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUARN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
midi="${QUARN_SHARED_MIDI:-$root/../shared/midi}"

# The shared libraries (platform, playback library) are linked with no
# undefined symbols, so they take the sanitizer runtime as a shared library.
sanlib="$(dirname "$(clang -print-file-name=libclang_rt.asan-x86_64.so)")"
sanlink="-shared-libsan -Wl,-rpath,$sanlib"
CC=clang CXX=clang++ configure -S "$root" -B "$build" -G Ninja -DQUARN_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=Asan -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF \
  -DCMAKE_EXE_LINKER_FLAGS="$sanlink" -DCMAKE_SHARED_LINKER_FLAGS="$sanlink"
cmake --build "$build" --target fuzz_load

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/fuzz-artifacts"
if [ -d "$midi" ]; then
  find "$midi" -maxdepth 1 -type f \( -iname '*.mid' -o -iname '*.kar' -o -iname '*.mi0' \
    -o -iname '*.rmi' \) -exec cp {} "$work/corpus/" \;
else
  echo "fuzz: $midi is not there; seeding with the demo song only"
fi
python3 "$root/scripts/make_demo_song.py" "$work/corpus/demo.mid" >/dev/null

# The fuzzer's progress lines go to a log; on a finding the log is shown.
log="$build/fuzz.log"
status=0
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:verify_asan_link_order=0" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  "$build/bin/fuzz_load" "$work/corpus" \
  -max_total_time="$seconds" -max_len=32768 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 80 "$log"
  echo "fuzz: finding (exit $status); the input is in $build/fuzz-artifacts/, the log in $log"
  exit "$status"
fi
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
echo "fuzz: ${seconds} s without findings"
