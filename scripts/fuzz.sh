#!/usr/bin/env bash
# Runs every fuzz target built in DIR for SECONDS each, seeded from fuzz/corpus/<target>/. Each
# target is one process on one core, so as many run side by side as the machine has cores.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$top/$1
seconds=${2:-20}
lanes=$(nproc)
shopt -s nullglob

# fuzz EXE: runs one target; on a crash prints the end of its log and leaves $crashed.
fuzz() {
  local exe=$1 name work seeds=()
  name=$(basename "$exe")
  work=$(mktemp -d)
  [ -d "$top/fuzz/corpus/$name" ] && seeds+=("$top/fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" \
    "${seeds[@]}" >"$work.log" 2>&1; then
    tail -n 60 "$work.log"
    echo "$name found a crash"
    touch "$crashed"
    return
  fi
  rm -rf "$work" "$work.log"
}

# A target that crashes leaves this file behind; the lanes run in the background, so their
# exit statuses are not what tells.
crashed=$(mktemp -u)
for exe in "$dir"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$lanes" ]; do
    wait -n || true
  done
  fuzz "$exe" &
done
wait
if [ -e "$crashed" ]; then
  rm -f "$crashed"
  exit 1
fi
