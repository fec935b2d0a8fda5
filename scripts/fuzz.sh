#!/usr/bin/env bash
# Runs every fuzz target built in DIR for SECONDS each, seeded from fuzz/corpus/<target>/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$top/$1
seconds=${2:-20}
shopt -s nullglob
for exe in "$dir"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  work=$(mktemp -d)
  seeds=()
  [ -d "$top/fuzz/corpus/$name" ] && seeds+=("$top/fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" "${seeds[@]}" \
    >"$work.log" 2>&1 || { tail -n 60 "$work.log"; echo "$name found a crash"; exit 1; }
  rm -rf "$work" "$work.log"
done
