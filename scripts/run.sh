#!/usr/bin/env bash
# Installs what is missing, builds, and runs tolvane in the simulator, which plays the tablet's
# display server and shows the panel on a local web page whose address is printed.
#   scripts/run.sh                 the Paper Pro
#   scripts/run.sh -device move    the Paper Pro Move
# Further arguments go to tolvane. The data folder is data/ in the checkout. PORT picks the page's
# port (default 8377), BUILD_DIR the build folder (default build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S "$top" -B "$top/$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/$build" --target tolvane simulator

mkdir -p "$top/data"
sock=/tmp/qtfb.sock
out=$(mktemp)
"$top/$build/tools/simulator/simulator" -port "${PORT:-8377}" -socket "$sock" </dev/null >"$out" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 100); do
  grep -q '^page ' "$out" && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
url=$(sed -n 's/^page //p' "$out")
if [ -z "$url" ]; then
  cat "$out" >&2
  exit 1
fi
echo "simulator page: $url  (close the app there, or press Ctrl-C)"
PENWICK_QTFB_SOCKET="$sock" "$top/$build/src/cmd/tolvane/tolvane" -data "$top/data" "$@"
