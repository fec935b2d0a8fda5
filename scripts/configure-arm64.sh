#!/usr/bin/env bash
# Configures the aarch64 cross build in DIR (default build-arm64): Release, statically linked,
# with the unit tests run under qemu-aarch64-static. Shared by release.sh and test.sh so that
# both build the same objects once; further arguments go to CMake.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-arm64}
case $dir in /*) ;; *) dir=$top/$dir ;; esac
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/aarch64-linux-gnu.cmake" -DPENWICK_STATIC=ON \
  -DPENWICK_BENCH=OFF -DPENWICK_E2E=OFF "${@:2}" >/dev/null
