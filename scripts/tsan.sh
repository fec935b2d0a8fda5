#!/usr/bin/env bash
# The ThreadSanitizer tier: a clang build with -fsanitize=thread (which also checks the lock
# annotations) of the tests of the modules that run threads, then their unit and integration
# tests.
#
#   scripts/tsan.sh [DIR [build|test]]   DIR defaults to build-tsan; without a step, both
#
# A race it reports that cannot be fixed at once goes, with its reason, into scripts/tsan.supp.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
dir=${1:-build-tsan}
what=${2:-all}

if [ "$what" != test ]; then
  scripts/build.sh "$dir" -DPENWICK_TSAN=ON -DPENWICK_BENCH=OFF -DPENWICK_E2E=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-O1 \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
fi
if [ "$what" != build ]; then
  # The relay's bulk-rate case measures wall-clock pacing, which the sanitizer's slowdown breaks.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp" \
    ctest --test-dir "$dir" --output-on-failure -j 2 -L 'unit|integration' \
    -E 'Relay\.BulkTransferRunsAtTheRate'
fi
