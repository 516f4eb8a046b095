#!/usr/bin/env bash
# Takes the README's screenshot of the station: velmora under Xvfb on the
# virtual camera playing the bundled scenes, crop mode "校正去边" (the page
# outline shows), one page captured, written as a small PNG.
#   scripts/screenshot.sh [VELMORA_BINARY] [OUT.png]
# Defaults: build/release/src/app/velmora, docs/velmora-window.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
velmora=${1:-$root/build/release/src/app/velmora}
out=${2:-$root/docs/velmora-window.png}
# shellcheck source=scripts/xvfb-session.sh
. "$root/scripts/xvfb-session.sh"
require_tools Xvfb xdotool import
in_session_bus "$velmora" "$out"

work=$(mktemp -d)
STATION_PID=
cleanup() {
  [ -n "$STATION_PID" ] && kill -TERM "$STATION_PID" 2>/dev/null && wait "$STATION_PID" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
cat >"$work/Sys.ini" <<INI
[FILE]
FOLDPATH=$work/out
[IMAGE]
DocCamWidth=1600
DocCamHeight=1200
CUTPAGETYPE=1
[SOUND]
Play=false
INI

start_xvfb "${VELMORA_SHOT_SCREEN:-1280x900}"
start_station "$velmora" "$work" || exit 1
wid=$STATION_WID
# The first page settles and its outline is found; one capture puts its
# thumbnail into the strip of recent captures.
sleep "${VELMORA_SHOT_DELAY:-5}"
xdotool windowfocus --sync "$wid" key --window "$wid" space
sleep 3
mkdir -p "$(dirname "$out")"
/usr/bin/import -window "$wid" -resize '960x>' -colors 128 -strip "png8:$out"
echo "$out ($(stat -c %s "$out") bytes)"
