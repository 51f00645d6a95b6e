#!/usr/bin/env bash
# Installs the Debian packages that building and running the player need
# (scripts/debian-packages.txt, with sudo when not root) and configures and
# builds it into build/ (QUARN_BUILD_DIR). Arguments go to cmake's configure
# step; the tests and benchmarks are off unless asked for (scripts/test.sh
# asks, and installs their packages itself).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

install_packages scripts/debian-packages.txt

build_type="${QUARN_BUILD_TYPE:-RelWithDebInfo}"
build_dir="${QUARN_BUILD_DIR:-build}"
configure -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
cmake --build "$build_dir"
