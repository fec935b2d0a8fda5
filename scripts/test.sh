#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build; the tablet's build
# (aarch64, static) with its tests under qemu-aarch64-static and one end-to-end run of its
# program against the simulator; the unit and integration tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and those of the modules that run threads under ThreadSanitizer;
# then each fuzz target, built with the sanitizer tier, for a short while. End-to-end runs, the
# desktop tools and the script-only tests belong to the normal build alone. Each step prints its
# time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# step NAME COMMAND...: runs the command and prints how long it took.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

step setup scripts/setup.sh -arm64

# Line tables (-g1) are all a failed test's backtrace needs here, and compile and link faster
# than full debug information. The test programs' own code is built at -O1, which compiles a
# third faster; the code under test keeps its level.
step "normal build" scripts/build.sh build -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DPENWICK_TEST_FLAGS=-O1
# Most of the normal tests wait on their servers and the simulator: four at a time keep two
# cores about three quarters busy, and take two thirds of the time two at a time take.
step "normal tests" ctest --test-dir build --output-on-failure -j 4

# The tablet's build: the program and the tests, run through the emulator by CTest; then the
# aarch64 program starts against the native simulator, shows its first frame, takes a tap and
# leaves through EXIT with status 0.
step "arm64 configure" scripts/configure-arm64.sh build-arm64 -DPENWICK_TEST_FLAGS=-O1
step "arm64 build" cmake --build build-arm64 -j "$(nproc)"
# One case re-executes its own test program; an emulated program cannot start another aarch64
# one (no binfmt handler here), so that case runs only in the native builds.
step "arm64 tests" ctest --test-dir build-arm64 --output-on-failure -j 2 \
  -E '^app_server_test\.CheckTest\.CheckKilledAtRandomMomentsLeavesAWholeCache$'
PENWICK_E2E_PROGRAM="$(command -v qemu-aarch64-static) $top/build-arm64/src/cmd/tolvane/tolvane" \
  step "arm64 e2e" build/tests/e2e/e2e_test \
  --gtest_filter='E2E.FirstFrameIsOneFullUpdateOfTheInboxAndExitEndsTheProgram'

# clang compiles the unoptimised, instrumented build in about half the time GCC takes, which pays
# for the ThreadSanitizer tier after it. The fuzz targets are built in it too, on the same
# libraries with the fuzzers' coverage added, instead of in a build of their own.
fuzz=()
[ -f fuzz/CMakeLists.txt ] && fuzz=(-DPENWICK_FUZZ=ON)
step "asan build" scripts/build.sh build-asan -DPENWICK_SANITIZE=ON -DPENWICK_BENCH=OFF \
  -DPENWICK_E2E=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-19 \
  -DCMAKE_CXX_COMPILER=clang++-19 "${fuzz[@]}"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  step "asan tests" ctest --test-dir build-asan --output-on-failure -j 2 -L 'unit|integration'

step "tsan build" scripts/tsan.sh build-tsan build
step "tsan tests" scripts/tsan.sh build-tsan test

if [ ${#fuzz[@]} -gt 0 ]; then
  step "fuzz runs" scripts/fuzz.sh build-asan "${FUZZ_SECONDS:-20}"
fi
