#!/usr/bin/env bash
# Installs what is missing, builds, and runs tolvane in the simulator, which plays the tablet's
# display server and shows the panel on a local web page whose address is printed.
#   scripts/run.sh                  the demo: local mail and web servers with demo mail
#   scripts/run.sh -device move     the demo on the Paper Pro Move
#   scripts/run.sh -data DIR        your own accounts (DIR/accounts.txt); no demo servers
# Further arguments go to tolvane. The demo keeps its files in data/demo/ in the checkout and
# starts afresh each time; its servers stop when this script ends. Unless -library is given, saved
# documents go to the data folder's library/ rather than the tablet's library path. PORT picks the
# page's port (default 8377), SOCKET the display server's socket (default /tmp/qtfb.sock), BUILD_DIR
# the build folder (default build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# -data is read here so that a relative folder means the caller's, not the checkout's.
args=()
data=""
library=no
while [ $# -gt 0 ]; do
  case "$1" in
    -data | --data)
      [ $# -ge 2 ] || { echo "run.sh: $1 needs a folder" >&2; exit 2; }
      data=$(realpath -m "$2")
      args+=(-data "$data")
      shift 2
      continue
      ;;
    -data=* | --data=*)
      data=$(realpath -m "${1#*=}")
      args+=(-data "$data")
      ;;
    -library | --library | -library=* | --library=*)
      library=yes
      args+=("$1")
      ;;
    *) args+=("$1") ;;
  esac
  shift
done

cd "$top"
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S "$top" -B "$top/$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/$build" --target tolvane simulator

sim=""
app=""
out=$(mktemp)
demo=no
cleanup() {
  set +e  # a process that has already ended must not cut the clean-up short
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  [ "$demo" = yes ] && demo_stop
  rm -f "$out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

env=()
if [ -z "$data" ]; then
  demo=yes
  source "$top/scripts/demo/servers.sh"
  data=$top/data/demo
  rm -rf "$data"
  mkdir -p "$data"
  DEMO_OFFLINE=$top/data/demo.offline
  rm -f "$DEMO_OFFLINE"
  demo_start "$(mktemp -d /tmp/penwick-demo.XXXXXX)" "$data"
  args=(-data "$data" "${args[@]}")
  # The demo's servers carry certificates of a CA made for this run: only this run trusts it.
  env+=(SSL_CERT_FILE="$DEMO_CA")
  # Replies go to the demo's SMTP server, which prints them here.
  env+=(PENWICK_SMTP_SERVER="localhost:$DEMO_SMTP_PORT")
  # The newsletters' pictures come from the demo's web server on loopback.
  env+=(PENWICK_LOCAL_PICTURES=1)
  echo "demo: mail on localhost:$DEMO_IMAP_PORT, replies to localhost:$DEMO_SMTP_PORT (Home, TLS) and"
  echo "      localhost:$DEMO_SUBMIT_PORT (Work, STARTTLS), printed here; pictures and PDFs on $DEMO_WEB,"
  echo "      files in data/demo/"
  echo "demo: to reply while offline, run 'touch data/demo.offline' (the SMTP servers then drop every"
  echo "      connection); 'rm data/demo.offline' brings them back, and REFRESH sends what waits"
  # A throwaway password made for this run only, shown so the accounts screen can be tried.
  echo "demo: to add an account on MAIL ACCOUNTS, use $DEMO_SPARE, server 127.0.0.1:$DEMO_IMAP_PORT," \
    "sending server 127.0.0.1:$DEMO_SUBMIT_PORT, password $DEMO_PASSWORD"
fi
if [ "$library" = no ]; then
  mkdir -p "$data/library"
  args+=(-library "$data/library")
fi

sock=${SOCKET:-/tmp/qtfb.sock}
"$top/$build/tools/simulator/simulator" -port "${PORT:-8377}" -socket "$sock" </dev/null >"$out" 2>&1 &
sim=$!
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
# In the background, so that Ctrl-C or a SIGTERM reaches the trap at once and stops everything.
env PENWICK_QTFB_SOCKET="$sock" "${env[@]}" "$top/$build/src/cmd/tolvane/tolvane" "${args[@]}" &
app=$!
wait "$app"
