#!/usr/bin/env bash
# The demo's port claims: they are files created in a folder, so only this user's own folder,
# made with mode 0700, is used (not a symlink, nor one that is open to others), and no claim
# follows a symlink. Ports come from a stand-in for Python that counts up from 40000.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/demo/servers.sh"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
export TMPDIR=$t/tmp
mkdir "$TMPDIR" "$t/elsewhere"
claims=$TMPDIR/penwick-ports-$(id -u)
printf '#!/bin/sh\nn=$(cat %s/n 2>/dev/null || echo 0)\necho $((n + 1)) >%s/n\necho $((40000 + n))\n' \
  "$t" "$t" >"$t/python"
chmod +x "$t/python"
demo_python=$t/python

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# A fresh start makes the folder, private, and claims the port in it.
demo_free_port got
[ "$got" = 40000 ] || fail "fresh: port $got"
[ "$(stat -c '%u %a' "$claims")" = "$(id -u) 700" ] || fail "fresh: the folder is $(stat -c '%u %a' "$claims")"
[ -f "$claims/40000" ] || fail "fresh: no claim file"

# A claim that is a symlink is not followed: the next port is taken instead.
ln -s "$t/elsewhere/planted" "$claims/40001"
demo_free_port got
[ "$got" = 40002 ] || fail "symlinked claim: port $got"
[ ! -e "$t/elsewhere/planted" ] || fail "symlinked claim: a file was made where the symlink points"

# A folder that is a symlink, or open to others, is not used at all: ports come without claims.
for how in symlink open; do
  rm -rf "$claims"
  case $how in
    symlink) ln -s "$t/elsewhere" "$claims" ;;
    open) mkdir -m 777 "$claims" ;;
  esac
  demo_free_port got 2>"$t/err" || fail "$how: no port"
  [ -n "$got" ] || fail "$how: empty port"
  [ -z "$(ls -A "$t/elsewhere")" ] || fail "$how: files made in the folder the symlink points to"
  [ "$how" = symlink ] || [ -z "$(ls -A "$claims")" ] || fail "$how: a claim was made in it"
  grep -q "not this user's own folder" "$t/err" || fail "$how: no warning"
done

[ "$failed" -eq 0 ] && echo "demo ports: ok"
