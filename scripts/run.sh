#!/usr/bin/env bash
# Installs what is missing, builds, and starts the station: the desktop
# window `velmora` on the document camera, or on the virtual camera playing
# the bundled sample scenes when no camera is attached.
# Without a display it says so and runs the command-line job instead: the
# document camera is started as the program starts it, and each new page
# laid under it is captured once it has come to rest (continuous shooting,
# "智能连拍"), five pages into the output folder ($VELMORA_OUT, default
# ./velmora-output), crop mode "校正去边"; every file written is printed.
# Without an attached camera the virtual camera plays the bundled sample
# scenes, one page after another, so each of the five is captured once.
#   scripts/run.sh [extra velmora-cli capture arguments, e.g. --set IMAGE/COLOR=2]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
out=${VELMORA_OUT:-$PWD/velmora-output}
cli=$build/src/cli/velmora-cli

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"

camera=()
if [ -z "$("$cli" cameras 2>/dev/null)" ]; then
  echo "No camera attached: using the virtual camera (bundled sample scenes)." >&2
  camera=(--virtual-camera)
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/src/app/velmora" "${camera[@]}"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the command-line capture job instead." >&2
mkdir -p "$out"
exec "$cli" capture "${camera[@]}" --config "$out/Sys.ini" --smart --count 5 \
  --set "FILE/FOLDPATH=$out" --set IMAGE/CUTPAGETYPE=1 "$@"
