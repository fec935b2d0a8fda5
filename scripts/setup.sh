#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing; with -arm64, those of
# scripts/packages-arm64.txt too (the cross build for the tablet), adding the arm64 architecture
# to dpkg first, and the HarfBuzz source the static build compiles (scripts/harfbuzz-source.sh).
# Idempotent: when all are present it changes nothing and asks no registry.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
arm64=false
if [ "${1:-}" = "-arm64" ]; then
  lists+=("$here/packages-arm64.txt")
  arm64=true
fi
mapfile -t wanted < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  if $arm64; then "$here/harfbuzz-source.sh"; fi
  exit 0
fi
echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
if $arm64 && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
if $arm64; then "$here/harfbuzz-source.sh"; fi
