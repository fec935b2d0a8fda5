#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a short while.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh

scripts/build.sh build
ctest --test-dir build --output-on-failure -j 2

scripts/build.sh build-asan -DPENWICK_SANITIZE=ON -DPENWICK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j 2

if [ -f fuzz/CMakeLists.txt ]; then
  scripts/build.sh build-fuzz -DPENWICK_FUZZ=ON -DPENWICK_TESTS=OFF -DPENWICK_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
  scripts/fuzz.sh build-fuzz "${FUZZ_SECONDS:-20}"
fi
