#!/usr/bin/env bash
# Builds the tablet release: tolvane cross-compiled for aarch64, static, optimised and stripped,
# laid out as the AppLoad folder dist/penwick/ (the program, external.manifest.json, icon.png)
# and packed as dist/penwick-aarch64.tar.gz. Installs the cross compiler and the arm64 libraries
# it misses. BUILD_DIR picks the build folder (default build-arm64).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh -arm64

build=${BUILD_DIR:-build-arm64}
scripts/configure-arm64.sh "$build"
cmake --build "$build" --target tolvane

# The folder must fit the tablet comfortably; most of it is the program, a third of which is the
# built-in fonts (the CJK face alone is 4.6 MB). The packed release must download quickly.
limit=$((24 * 1024 * 1024))
packed_limit=$((12 * 1024 * 1024))
app=dist/penwick
rm -rf "$app" dist/penwick-aarch64.tar.gz
mkdir -p "$app"
aarch64-linux-gnu-strip -o "$app/tolvane" "$build/src/cmd/tolvane/tolvane"
chmod 0755 "$app/tolvane"
install -m 0644 packaging/external.manifest.json assets/icon.png "$app/"
tar -C dist --owner=0 --group=0 --sort=name -czf dist/penwick-aarch64.tar.gz penwick

size=$(du -sb "$app" | cut -f1)
echo "$app: $((size / 1024)) KiB; dist/penwick-aarch64.tar.gz: $(($(stat -c %s dist/penwick-aarch64.tar.gz) / 1024)) KiB"
if [ "$size" -gt "$limit" ]; then
  echo "the app folder is over 24 MB" >&2
  exit 1
fi
if [ "$(stat -c %s dist/penwick-aarch64.tar.gz)" -gt "$packed_limit" ]; then
  echo "the packed release is over 12 MB" >&2
  exit 1
fi
echo "install it on the tablet with ./deploy.sh (see README, On the tablet)"
