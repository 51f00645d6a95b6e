#!/usr/bin/env bash
# Builds everything and runs every test: the unit and integration tests,
# again under AddressSanitizer+UndefinedBehaviorSanitizer and (playback and
# platform tests) under ThreadSanitizer, and 60 s of fuzzing of the loader.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

scripts/setup.sh -DQUARN_WERROR=ON

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
QUARN_BUILD_TYPE=Asan QUARN_BUILD_DIR=build-asan scripts/setup.sh -DQUARN_BENCH=OFF -DQUARN_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE jack

echo "== ThreadSanitizer build (playback, transport and platform tests)"
QUARN_BUILD_TYPE=Tsan QUARN_BUILD_DIR=build-tsan scripts/setup.sh -DQUARN_BENCH=OFF -DQUARN_WERROR=ON
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L 'engine|transport|platform|realtime'

echo "== Fuzzing the song loader for ${QUARN_FUZZ_SECONDS:-60} s"
scripts/fuzz.sh "${QUARN_FUZZ_SECONDS:-60}"

echo "== All tests"
ctest --test-dir build --output-on-failure -j "$jobs"
