#!/usr/bin/env bash
# Unpacks the source of Debian's HarfBuzz into DIR (default /usr/local/src/harfbuzz) for the
# tablet's static build: Debian ships HarfBuzz only as a shared library, and its one-file build
# (src/harfbuzz.cc) compiles into the program instead. The source package comes from Debian's
# own archive, of the same version as libharfbuzz-dev. Idempotent: nothing is fetched when the
# source is there.
set -euo pipefail
dir=${1:-/usr/local/src/harfbuzz}
[ -f "$dir/src/harfbuzz.cc" ] && exit 0
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
version=$(dpkg-query -W -f='${source:Version}' libharfbuzz-dev:amd64 2>/dev/null || true)
[ -n "$version" ] || version=$(dpkg-query -W -f='${source:Version}' libharfbuzz-dev)
# apt-get source needs the archive's source lists beside its binary ones: the same archives,
# suites and keys as this machine's binary lists, so nothing but what it already trusts is asked.
list=/etc/apt/sources.list.d/penwick-src.sources
sourceLists() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ]; then sed -e '/^#/d' -e 's/^Types:.*/Types: deb-src/' "$f"; echo; fi
  done
  # One-line lists become one stanza each.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$f" ]; then
      sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) \([^ ]*\) \(.*\)/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' "$f"
    fi
  done
}
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  sourceLists | $SUDO tee "$list" >/dev/null
  $SUDO apt-get update -qq
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq -d --only-source "harfbuzz=$version" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
orig=$(ls "$work"/harfbuzz_*.orig.tar.* 2>/dev/null | head -1)
[ -n "$orig" ] || { echo "harfbuzz-source: no source package for harfbuzz=$version" >&2; exit 1; }
$SUDO mkdir -p "$dir"
$SUDO tar -xf "$orig" -C "$dir" --strip-components=1 --wildcards '*/src/*' '*/COPYING'
[ -f "$dir/src/harfbuzz.cc" ]
