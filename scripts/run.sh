#!/usr/bin/env bash
# Installs what is missing, builds, and shows the program. Until the simulator exists this renders
# the screens gallery and prints where the pictures are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
scripts/build.sh build
if [ -x build/tools/screens ]; then
  build/tools/screens "$top/gallery"
  echo "screens written to $top/gallery"
fi
