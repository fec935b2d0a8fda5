# The demo's servers, for scripts/run.sh and the demo's check; source this file, then
#   demo_start RUN DATA   makes a CA that only this run trusts, starts Dovecot (IMAP over TLS), two
#                         SMTP servers that print the replies they get (one with TLS from the
#                         first byte, one with STARTTLS), and the HTTPS server on loopback with
#                         their state in the empty folder RUN, fills the demo mailboxes and writes
#                         DATA/accounts.txt
#   demo_stop             stops the servers and removes RUN
# After demo_start: DEMO_CA (the CA's certificate file), DEMO_IMAP_PORT, DEMO_SMTP_PORT (TLS),
# DEMO_SUBMIT_PORT (STARTTLS, the Work account's own sending server), DEMO_WEB (the web server's
# base address), DEMO_PASSWORD (the demo accounts' password, new each run), DEMO_SPARE (an address
# with mail on the server that accounts.txt leaves out, to add on the accounts screen with the
# same password) and DEMO_OFFLINE (a file that, while it exists, makes both SMTP servers drop
# every connection; set it before demo_start to choose where it is).

demo_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Debian's python3 (scripts/packages.txt) starts fast; another one on PATH serves as well.
demo_python=/usr/bin/python3
[ -x "$demo_python" ] || demo_python=python3
demo_pids=()
demo_run=""

# The demo's accounts: the tab name and the address; each address has a folder under mail/.
demo_accounts=("Home|mira@penwick.example" "Work|mira.holm@studio.penwick.example")
DEMO_SPARE=guest@penwick.example

demo_fail() {
  echo "demo: $*" >&2
  return 1
}

demo_certs() {
  local run=$1
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Penwick demo CA (one run only)" -keyout "$run/ca.key" -out "$run/ca.pem" \
    2>/dev/null || return 1
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
    -keyout "$run/server.key" -out "$run/server.csr" 2>/dev/null || return 1
  printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1" "basicConstraints=CA:FALSE" \
    "extendedKeyUsage=serverAuth" >"$run/server.ext"
  openssl x509 -req -in "$run/server.csr" -CA "$run/ca.pem" -CAkey "$run/ca.key" \
    -CAcreateserial -days 2 -extfile "$run/server.ext" -out "$run/server.crt" 2>/dev/null
}

# demo_claims prints the folder of port claims that the tests share: this user's own, made
# with mode 0700. One that another user made first (or a symlink, or one open to others) is
# refused, since claims are files created in it.
demo_claims() {
  local dir
  dir=${TMPDIR:-/tmp}/penwick-ports-$(id -u)
  mkdir -m 700 "$dir" 2>/dev/null || true
  if [ -L "$dir" ] || [ ! -d "$dir" ] || [ "$(stat -c '%u %a' "$dir")" != "$(id -u) 700" ]; then
    echo "demo: $dir is not this user's own folder: ports are taken without claims" >&2
    return 1
  fi
  printf '%s\n' "$dir"
}

# demo_free_port VAR sets VAR to a free loopback port. The port is free only until a server
# binds it, and tests that run beside the demo's servers pick ports too: so, as they do, it is
# also claimed with a lock on a file named after it, which this shell holds while it runs. A
# claim that is a symlink is never followed.
demo_free_port() {
  local claims port fd
  claims=$(demo_claims) || claims=""
  for _ in $(seq 50); do
    port=$("$demo_python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if [ -z "$claims" ]; then
      printf -v "$1" %s "$port"
      return 0
    fi
    [ -L "$claims/$port" ] && continue
    exec {fd}>>"$claims/$port" || continue
    if flock -n "$fd"; then
      printf -v "$1" %s "$port"
      return 0
    fi
    exec {fd}>&-
  done
  return 1
}

demo_wait_port() {
  local port=$1
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Dovecot refuses to touch mail as root, so under root the mail belongs to nobody, and the run
# folder must be open to it.
demo_dovecot_conf() {
  local run=$1 port=$2 uid gid
  uid=$(id -u)
  gid=$(id -g)
  if [ "$uid" -eq 0 ]; then
    uid=$(id -u nobody)
    gid=$(id -g nobody)
  fi
  chown "$uid:$gid" "$run/home"
  cat <<CONF
base_dir = $run/dovecot
state_dir = $run/state
log_path = $run/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <$run/server.crt
ssl_key = <$run/server.key
first_valid_uid = 0
first_valid_gid = 0
mail_uid = $uid
mail_gid = $gid
mail_fsync = never
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $run/passwd
}
userdb {
  driver = static
  args = home=$run/home/%u
}
mail_location = maildir:~/Maildir
namespace inbox {
  inbox = yes
  separator = /
  mailbox Trash {
    special_use = \\Trash
    auto = subscribe
  }
  mailbox Sent {
    special_use = \\Sent
    auto = subscribe
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = $port
    ssl = yes
  }
  chroot =
}
service anvil {
  chroot =
}
CONF
  if [ "$(id -u)" -ne 0 ]; then
    local user group
    user=$(id -un)
    group=$(id -gn)
    printf 'default_internal_user = %s\ndefault_login_user = %s\ndefault_internal_group = %s\n' \
      "$user" "$user" "$group"
  fi
}

demo_start() {
  local run=$1 data=$2
  demo_run=$run
  chmod 755 "$run"
  mkdir -p "$run/home" "$data"
  demo_certs "$run" || demo_fail "could not make the demo certificates" || return 1
  DEMO_CA=$run/ca.pem
  DEMO_PASSWORD=$(openssl rand -hex 12)
  local entry
  : >"$run/passwd"
  for entry in "${demo_accounts[@]}"; do
    printf '%s:{PLAIN}%s\n' "${entry#*|}" "$DEMO_PASSWORD" >>"$run/passwd"
  done
  printf '%s:{PLAIN}%s\n' "$DEMO_SPARE" "$DEMO_PASSWORD" >>"$run/passwd"
  # Only Dovecot's sign-in process reads the passwords: under root it runs as the dovecot user.
  chmod 600 "$run/passwd"
  if [ "$(id -u)" -eq 0 ] && getent group dovecot >/dev/null; then
    chgrp dovecot "$run/passwd" && chmod 640 "$run/passwd"
  fi

  demo_free_port DEMO_IMAP_PORT || demo_fail "no free port" || return 1
  demo_dovecot_conf "$run" "$DEMO_IMAP_PORT" >"$run/dovecot.conf"
  dovecot -F -c "$run/dovecot.conf" >"$run/dovecot.out" 2>&1 &
  demo_pids+=($!)
  demo_free_port DEMO_SMTP_PORT || demo_fail "no free port" || return 1
  demo_free_port DEMO_SUBMIT_PORT || demo_fail "no free port" || return 1
  DEMO_OFFLINE=${DEMO_OFFLINE:-$run/offline}
  local users=()
  for entry in "${demo_accounts[@]}"; do users+=("${entry#*|}"); done
  users+=("$DEMO_SPARE")  # the account a user may add on the tablet replies too
  # Their output (each reply received) goes to the terminal of scripts/run.sh.
  # The password goes by environment: a command line is visible to every local user.
  local mode port
  for mode in tls starttls; do
    port=$DEMO_SMTP_PORT
    [ "$mode" = starttls ] && port=$DEMO_SUBMIT_PORT
    PENWICK_DEMO_PASSWORD=$DEMO_PASSWORD "$demo_python" "$demo_here/smtpserver.py" "$mode" \
      "$run/server.crt" "$run/server.key" "$port" "$DEMO_OFFLINE" "${users[@]}" &
    demo_pids+=($!)
  done
  "$demo_python" "$demo_here/webserver.py" "$run/server.crt" "$run/server.key" "$run/web.port" \
    >"$run/web.out" 2>&1 &
  demo_pids+=($!)

  demo_wait_port "$DEMO_SMTP_PORT" || demo_fail "the SMTP server did not start" || return 1
  demo_wait_port "$DEMO_SUBMIT_PORT" || demo_fail "the SMTP server did not start" || return 1
  demo_wait_port "$DEMO_IMAP_PORT" ||
    demo_fail "Dovecot did not start: $(cat "$run/dovecot.out" "$run/dovecot.log" 2>/dev/null)" ||
    return 1
  for _ in $(seq 100); do
    [ -s "$run/web.port" ] && break
    sleep 0.1
  done
  [ -s "$run/web.port" ] || demo_fail "the web server did not start: $(cat "$run/web.out")" ||
    return 1
  DEMO_WEB=https://localhost:$(cat "$run/web.port")

  PENWICK_DEMO_PASSWORD=$DEMO_PASSWORD "$demo_python" "$demo_here/seed.py" "$demo_here/mail" \
    "$DEMO_IMAP_PORT" "$DEMO_CA" "$DEMO_WEB" || demo_fail "could not fill the demo mailboxes" || return 1

  # accounts.txt holds the password, so only its owner may read it.
  (
    umask 077
    {
      echo "# The demo's accounts, written anew by scripts/run.sh at every start."
      # Home replies through the program's desktop setting (TLS from the first byte), Work
      # names its own sending server, which takes STARTTLS as a submission port does.
      for entry in "${demo_accounts[@]}"; do
        line="${entry%%|*} | localhost:$DEMO_IMAP_PORT | ${entry#*|} | $DEMO_PASSWORD"
        [ "${entry%%|*}" = Work ] && line+=" | localhost:$DEMO_SUBMIT_PORT"
        echo "$line"
      done
    } >"$data/accounts.txt.tmp"
  ) && mv "$data/accounts.txt.tmp" "$data/accounts.txt"
}

demo_stop() {
  local pid
  for pid in "${demo_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${demo_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  demo_pids=()
  if [ -n "$demo_run" ]; then
    rm -rf "$demo_run"
    demo_run=""
  fi
}
