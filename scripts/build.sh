#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh DIR [cmake options...] [--target T...]
# Without --target it builds everything the options enable.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
cmake -S "$top" -B "$top/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$top/$dir" -j "$(nproc)" "${targets[@]}"
