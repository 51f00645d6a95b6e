#!/usr/bin/env bash
# Builds everything and runs every test: the unit and integration tests,
# again under AddressSanitizer+UndefinedBehaviorSanitizer and (playback,
# platform, window and tool tests) under ThreadSanitizer, and 60 s of
# fuzzing of the loader.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
jobs="$(nproc)"

# The test tool chain (compilers, Google Test and Benchmark, Xvfb, JACK, the
# converters the tests compare against), installed on first use.
install_packages scripts/debian-packages.txt scripts/debian-test-packages.txt
scripts/setup.sh -DQUARN_TESTS=ON -DQUARN_BENCHMARKS=ON -DQUARN_WERROR=ON

# A virtual X display for the test that runs the window program on a real
# display; stopped when this script ends.
xvfb_pid=""
stop_xvfb() { [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true; }
trap stop_xvfb EXIT
for n in $(seq 99 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  if [ -e "/tmp/.X11-unix/X$n" ]; then
    export QUARN_TEST_DISPLAY=":$n"
    echo "== Xvfb on :$n for the window test"
    break
  fi
  stop_xvfb
  xvfb_pid=""
done

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
QUARN_BUILD_TYPE=Asan QUARN_BUILD_DIR=build-asan scripts/setup.sh -DQUARN_TESTS=ON -DQUARN_BENCHMARKS=OFF \
  -DQUARN_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE jack

echo "== ThreadSanitizer build (playback, transport, platform, window and tool tests)"
QUARN_BUILD_TYPE=Tsan QUARN_BUILD_DIR=build-tsan scripts/setup.sh -DQUARN_TESTS=ON -DQUARN_BENCHMARKS=OFF \
  -DQUARN_WERROR=ON
TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L 'engine|transport|platform|realtime|window|tools'

echo "== Fuzzing the song loader for ${QUARN_FUZZ_SECONDS:-60} s"
scripts/fuzz.sh "${QUARN_FUZZ_SECONDS:-60}"

echo "== All tests"
ctest --test-dir build --output-on-failure -j "$jobs"
