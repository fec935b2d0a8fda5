#!/usr/bin/env bash
# ./deploy.sh against a real OpenSSH server on loopback. A folder stands for the tablet's file
# system: the server's forced command runs what the script asks with the tablet's paths leading
# into that folder. Checks that the app folder and the user's files land (the files readable by
# their owner only), that the mail cache and timing log on the "tablet" stay untouched, that a
# second run updates in place, that a copy cut short leaves the tablet's file as it was, and that
# a closed port or a changed host key ends with the clear message and status 1.
# Usage: deploy_test.sh CHECKOUT
set -euo pipefail
src=$(cd "$1" && pwd)
t=$(mktemp -d)
sshd_pid=""
cleanup() {
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; fi
  rm -rf "$t"
}
trap cleanup EXIT
passed=0
failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $name"; failed=$((failed + 1)); fi
}

# A checkout with a made-up app folder and the user's files.
co=$t/checkout
mkdir -p "$co/dist/penwick" "$co/mydata"
cp "$src/deploy.sh" "$co/"
printf 'program v1\n' >"$co/dist/penwick/tolvane"
printf '{"name": "Penwick"}\n' >"$co/dist/penwick/external.manifest.json"
printf 'icon\n' >"$co/dist/penwick/icon.png"
printf 'me@example.com secret\n' >"$co/mydata/accounts.txt"
printf 'Thanks!\n' >"$co/mydata/replies.txt"
printf '{"tokens": 1}\n' >"$co/mydata/tokens.json"
chmod 0644 "$co/mydata/"*

# The tablet: a cache that must survive, in the folder the program keeps its data in.
root=$t/tablet
app=$root/home/root/xovi/exthome/appload/penwick
mkdir -p "$app/img" "$app/files"
printf '{"mail": 1}\n' >"$app/mail.json"
printf 'picture\n' >"$app/img/a.jpg"
printf 'pdf\n' >"$app/files/b.pdf"
printf 'timing\n' >"$app/timing.log"
touch -d '2020-01-01 00:00' "$app/mail.json" "$app/img/a.jpg" "$app/files/b.pdf" "$app/timing.log"
cache_before=$(cd "$app" && find mail.json img files timing.log -exec stat -c '%n %s %Y %a' {} +)

# The server: its own host key, a key made for the test, and the forced command.
ssh-keygen -q -t ed25519 -N '' -f "$t/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$t/user_key"
cp "$t/user_key.pub" "$t/authorized_keys"
cat >"$t/tablet-shell" <<SH
#!/bin/sh
# The tablet's shell, with its paths leading into $root. While the file cut holds a byte count,
# the input of every command ends after that many bytes, as when the connection breaks during a
# copy: the tablet's side then sees an ordinary end of its input.
cmd=\$(printf '%s' "\$SSH_ORIGINAL_COMMAND" | sed 's#/home/root#$root/home/root#g')
if [ -s "$t/cut" ]; then
  head -c "\$(cat "$t/cut")" | /bin/sh -c "\$cmd"
else
  exec /bin/sh -c "\$cmd"
fi
SH
chmod 0755 "$t/tablet-shell"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$t/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $t/host_key
PidFile $t/sshd.pid
AuthorizedKeysFile $t/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
ForceCommand $t/tablet-shell
CONF
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$t/sshd_config" 2>"$t/sshd.log" &
sshd_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

ssh_config() {  # ssh_config PORT
  cat <<CONF
Host tablet
  HostName 127.0.0.1
  Port $1
  User $(id -un)
  IdentityFile $t/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $t/known_hosts
  StrictHostKeyChecking accept-new
  BatchMode yes
CONF
}
ssh_config "$port" >"$t/ssh_config"

same() { cmp -s "$1" "$2"; }
mode_is() { [ "$(stat -c %a "$1")" = "$2" ]; }

"$co/deploy.sh" -data "$co/mydata" -config "$t/ssh_config" tablet >"$t/out1" 2>&1 || {
  cat "$t/out1" "$t/sshd.log"
  exit 1
}
check "the program lands" same "$co/dist/penwick/tolvane" "$app/tolvane"
check "the program is executable" mode_is "$app/tolvane" 755
check "the manifest lands" same "$co/dist/penwick/external.manifest.json" "$app/external.manifest.json"
check "the icon lands" same "$co/dist/penwick/icon.png" "$app/icon.png"
for f in accounts.txt replies.txt tokens.json; do
  check "$f lands" same "$co/mydata/$f" "$app/$f"
  check "$f is 0600" mode_is "$app/$f" 600
done
check "a file the user lacks is not made" test ! -e "$app/msclient.txt"
check "the run says what it copied" grep -q "copied from .*: accounts.txt replies.txt tokens.json" "$t/out1"

# A second run replaces the program and a changed file in place.
printf 'program v2\n' >"$co/dist/penwick/tolvane"
printf 'other@example.com secret\n' >"$co/mydata/accounts.txt"
"$co/deploy.sh" -data "$co/mydata" -config "$t/ssh_config" tablet >"$t/out2" 2>&1 || cat "$t/out2"
check "the update lands" same "$co/dist/penwick/tolvane" "$app/tolvane"
check "the changed file lands" same "$co/mydata/accounts.txt" "$app/accounts.txt"
check "no temporary file is left" test -z "$(find "$app" -maxdepth 1 -name '.*.deploy')"
cache_after=$(cd "$app" && find mail.json img files timing.log -exec stat -c '%n %s %Y %a' {} +)
check "the cache and timing log are untouched" test "$cache_before" = "$cache_after"

# The connection breaks during the copy of a new program: the tablet keeps the old one whole,
# nothing half-copied stays behind, and the run fails saying so.
head -c 1000000 /dev/urandom >"$co/dist/penwick/tolvane"
echo 4096 >"$t/cut"
status=0
"$co/deploy.sh" -data "$co/mydata" -config "$t/ssh_config" tablet >"$t/out5" 2>&1 || status=$?
rm -f "$t/cut"
check "a copy cut short fails" test "$status" -eq 1
check "and says the copy did not arrive whole" grep -q "tolvane to the tablet did not arrive whole" "$t/out5"
check "the tablet keeps its program" grep -qx "program v2" "$app/tolvane"
check "no partial file is left" test -z "$(find "$app" -maxdepth 1 -name '.*.deploy')"
# Whole, the same copy goes through.
"$co/deploy.sh" -data "$co/mydata" -config "$t/ssh_config" tablet >"$t/out6" 2>&1 || cat "$t/out6"
check "the whole copy lands" same "$co/dist/penwick/tolvane" "$app/tolvane"

# The tablet answers with another host key than the one known: the advice to remove the old
# entry comes only with the warning to make sure the change is expected.
ssh-keygen -q -t ed25519 -N '' -f "$t/other_host_key"
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$t/other_host_key.pub")" >"$t/known_hosts_changed"
ssh_config "$port" | sed "s#$t/known_hosts#$t/known_hosts_changed#" >"$t/ssh_config_changed"
status=0
"$co/deploy.sh" -data "$co/mydata" -config "$t/ssh_config_changed" tablet >"$t/out7" 2>&1 || status=$?
check "a changed host key fails" test "$status" -eq 1
check "with the warning before the removal" grep -q "sure the change is expected, remove the old entry" "$t/out7"

# Nothing listens on a closed port: the tablet's ssh is off.
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ssh_config "$closed" >"$t/ssh_config_closed"
status=0
"$co/deploy.sh" -data "$co/mydata" -config "$t/ssh_config_closed" tablet >"$t/out3" 2>&1 || status=$?
check "an unreachable tablet fails" test "$status" -eq 1
check "with the clear message" grep -q "does not accept ssh: turn on developer mode" "$t/out3"

# No app folder yet: the user is sent to the release script.
rm -rf "$co/dist"
status=0
"$co/deploy.sh" -config "$t/ssh_config" tablet >"$t/out4" 2>&1 || status=$?
check "no app folder fails" test "$status" -eq 1
check "and names the release script" grep -q "scripts/release.sh" "$t/out4"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
