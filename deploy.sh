#!/usr/bin/env bash
# Installs Penwick on the tablet over ssh: the AppLoad folder that scripts/release.sh made
# (dist/penwick/) into AppLoad's applications folder, and the user's accounts.txt, replies.txt,
# msclient.txt and tokens.json from a folder on this computer into the program's data folder,
# each readable by its owner only. The mail cache on the tablet (mail.json, img, files) and
# timing.log are never touched.
#
#   ./deploy.sh [-data DIR] [-config SSH_CONFIG] [HOST]
#
# HOST defaults to the tablet's address over USB, 10.11.99.1, as root. -data names the folder
# of the user's files (default data/ in the checkout); -config an ssh_config file for ssh (a
# port, a key or a user of your own).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)

usage() {
  sed -n '9,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

data=$top/data
data_given=false
config=()
host=""
while [ $# -gt 0 ]; do
  case $1 in
    -data) [ $# -ge 2 ] || usage; data=$2; data_given=true; shift 2 ;;
    -config) [ $# -ge 2 ] || usage; config=(-F "$2"); shift 2 ;;
    -h | -help | --help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) [ -z "$host" ] || usage; host=$1; shift ;;
  esac
done
host=${host:-10.11.99.1}
# The tablet's only login is root; an ssh_config of your own may name another user.
if [[ $host != *@* && ${#config[@]} -eq 0 ]]; then host=root@$host; fi

# Where AppLoad looks for apps, and so where the program keeps its data (beside itself).
remote=/home/root/xovi/exthome/appload/penwick
app=$top/dist/penwick
app_files=(tolvane external.manifest.json icon.png)
data_files=(accounts.txt replies.txt msclient.txt tokens.json)

for f in "${app_files[@]}"; do
  if [ ! -f "$app/$f" ]; then
    echo "No app folder to install: $app/$f is missing. Build it first with scripts/release.sh." >&2
    exit 1
  fi
done
if $data_given && [ ! -d "$data" ]; then
  echo "No folder $data with your files (accounts.txt, replies.txt, msclient.txt, tokens.json)." >&2
  exit 1
fi

# One ssh connection carries every step, so a password is asked once.
ctl=$(mktemp -d)
trap 'ssh "${config[@]}" -o ControlPath="$ctl/c" -O exit -- "$host" 2>/dev/null || true; rm -rf "$ctl"' EXIT
ssh_opts=("${config[@]}" -o ControlMaster=auto -o ControlPath="$ctl/c" -o ControlPersist=60
  -o ConnectTimeout=15)

# The connection is opened first, on its own: it asks for the password (on the terminal) and
# then stays in the background, its messages kept in a file rather than a pipe it would hold.
if ! ssh "${ssh_opts[@]}" -o ControlMaster=yes -f -N -- "$host" >/dev/null 2>"$ctl/err" </dev/null; then
  err=$(cat "$ctl/err")
  echo "$err" | sed 's/^/ssh: /' >&2
  case $err in
    *"Connection refused"*)
      echo "The tablet at ${host#*@} does not accept ssh: turn on developer mode, which turns on" \
        "ssh (see README, On the tablet)." >&2 ;;
    *"Permission denied"*)
      echo "The tablet refused the login: give root's password that the tablet shows in its" \
        "settings once developer mode is on, or install your ssh key there." >&2 ;;
    *"Host key verification failed"* | *"REMOTE HOST IDENTIFICATION HAS CHANGED"*)
      echo "The tablet's ssh key is not the one this computer knows for ${host#*@}. A system" \
        "update or a reset of the tablet changes it; if neither happened, another machine may" \
        "be answering in its place: stop here. Only when you are sure the change is expected," \
        "remove the old entry with: ssh-keygen -R ${host#*@}" >&2 ;;
    *)
      echo "Cannot reach the tablet at ${host#*@}: is it connected by USB (10.11.99.1) and" \
        "awake, or on the same Wi-Fi (then give its address: ./deploy.sh ADDRESS)?" >&2 ;;
  esac
  exit 1
fi

# put LOCAL NAME MODE: writes the file under a temporary name with its final mode already set
# (umask 077 first, so a secret is never readable by others), then renames it into place. A
# connection that breaks during the copy ends the tablet's cat as if the file were whole, so the
# tablet compares the size and the SHA-256 of what it got with this computer's before the rename,
# and removes a partial copy instead.
put() {
  local tmp="$remote/.$2.deploy" size sum
  size=$(stat -c %s -- "$1")
  sum=$(sha256sum <"$1")
  sum=${sum%% *}
  if ! ssh "${ssh_opts[@]}" -- "$host" \
    "umask 077 && cat > '$tmp' && [ \"\$(wc -c < '$tmp')\" -eq $size ] &&
      set -- \$(sha256sum < '$tmp') && [ \"\$1\" = $sum ] &&
      chmod $3 '$tmp' && mv -f '$tmp' '$remote/$2' || { rm -f '$tmp'; exit 1; }" <"$1"; then
    echo "The copy of $2 to the tablet did not arrive whole (the connection broke?): the tablet" \
      "keeps its previous $2. Run ./deploy.sh again." >&2
    exit 1
  fi
}

echo "installing into $host:$remote"
ssh "${ssh_opts[@]}" -- "$host" "mkdir -p '$remote'" </dev/null
# The program replaced by rename, so a copy still running keeps its own file.
put "$app/tolvane" tolvane 0755
put "$app/external.manifest.json" external.manifest.json 0644
put "$app/icon.png" icon.png 0644
copied=()
for f in "${data_files[@]}"; do
  if [ -f "$data/$f" ]; then
    put "$data/$f" "$f" 0600
    copied+=("$f")
  fi
done
if [ ${#copied[@]} -gt 0 ]; then
  echo "copied from $data: ${copied[*]}"
else
  echo "no accounts.txt, replies.txt, msclient.txt or tokens.json in $data: add accounts on the tablet"
fi
echo "done: open Penwick from AppLoad on the tablet"
