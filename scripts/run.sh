#!/usr/bin/env bash
# Installs what is missing, builds, and runs the station's main job: the
# bundled sample scenes go through the capture command into the output
# folder (default: $VELMORA_OUT or ./velmora-output), and every file written
# is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
out=${VELMORA_OUT:-$PWD/velmora-output}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"

mkdir -p "$out"
exec "$build/src/cli/velmora-cli" process --config "$out/Sys.ini" \
  --set "FILE/FOLDPATH=$out" --set IMAGE/CUTPAGETYPE=1 "$root"/data/scenes/*.png
