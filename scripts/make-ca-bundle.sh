#!/usr/bin/env bash
# Rebuilds assets/certs/ca-bundle.pem, the root certificates built into the program, from the
# Mozilla roots that Debian's ca-certificates package ships. Layout: a comment header, then for
# each certificate its name, a line of "=" as long as the name, and its PEM block.
# Usage: scripts/make-ca-bundle.sh [source folder] [output file]
set -euo pipefail
export LC_ALL=C  # names are underlined byte for byte
top=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-/usr/share/ca-certificates/mozilla}
out=${2:-$top/assets/certs/ca-bundle.pem}

shopt -s nullglob
files=("$src"/*.crt)
if [ ${#files[@]} -eq 0 ]; then
  echo "no certificates in $src (install the ca-certificates package)" >&2
  exit 1
fi
version=$(dpkg-query -W -f='${Version}' ca-certificates 2>/dev/null || echo unknown)

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
{
  echo "##"
  echo "## Bundle of CA root certificates"
  echo "##"
  echo "## From the Mozilla root program, as shipped in Debian's ca-certificates package"
  echo "## (version $version). Made by scripts/make-ca-bundle.sh; do not edit."
  echo "##"
  for f in "${files[@]}"; do
    name=$(basename "$f" .crt | tr '_' ' ')
    # Only the certificate itself: no text, no trust settings.
    pem=$(openssl x509 -in "$f" -outform PEM)
    echo
    echo "$name"
    printf '%*s\n' "${#name}" '' | tr ' ' '='
    echo "$pem"
  done
} >"$tmp"
mkdir -p "$(dirname "$out")"
mv "$tmp" "$out"
trap - EXIT
chmod 0644 "$out"
echo "$(grep -c -- '-----BEGIN CERTIFICATE-----' "$out") certificates, $(wc -c <"$out") bytes: $out"
