#!/usr/bin/env bash
# The demo of scripts/run.sh: its servers start, Dovecot serves every demo mailbox over TLS with
# the run's own CA (and only with it), the web server serves the pictures and PDFs, the password
# shows on no command line, both SMTP servers take a sign-in (one with TLS from the first byte,
# one after STARTTLS) and go offline on demand, and stopping leaves nothing behind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/demo/servers.sh"
run=$(mktemp -d /tmp/penwick-demo-check.XXXXXX)
data=$(mktemp -d)
trap 'demo_stop; rm -rf "$data"' EXIT

demo_start "$run" "$data"
[ "$(stat -c %a "$data/accounts.txt")" = 600 ] || { echo "accounts.txt is readable by others" >&2; exit 1; }
"$demo_python" "$here/check_servers.py" "$demo_here/mail" "$data/accounts.txt" "$DEMO_CA" "$DEMO_WEB" "$DEMO_SPARE" \
  "$DEMO_SMTP_PORT" "$DEMO_OFFLINE"

port=$DEMO_IMAP_PORT
demo_stop
[ ! -e "$run" ] || { echo "the run folder is left behind" >&2; exit 1; }
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "Dovecot still listens after demo_stop" >&2
  exit 1
fi
echo "demo servers: ok"
