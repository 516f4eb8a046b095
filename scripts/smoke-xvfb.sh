#!/usr/bin/env bash
# Smoke test of the desktop station under a real X server: starts velmora on
# the virtual camera, presses Space with a real key event and finds the file,
# sends SIGUSR1 (the snapshot button) and finds a second file, then sends
# SIGTERM and checks that the program ended with status 0 after saving
# Sys.ini (the running number went up by two).
#   scripts/smoke-xvfb.sh VELMORA_BINARY
# Exit status 77 when Xvfb or xdotool are missing (ctest reports a skip).
set -euo pipefail
velmora=$1
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/xvfb-session.sh
. "$root/scripts/xvfb-session.sh"
require_tools Xvfb xdotool
in_session_bus "$@"

work=$(mktemp -d)
STATION_PID=
cleanup() {
  [ -n "$STATION_PID" ] && kill -KILL "$STATION_PID" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/Sys.ini" <<INI
[FILE]
FOLDPATH=$work/out
TypeofImageName=0
PREFIX=IMG
[IMAGE]
INDEX=0
DocCamWidth=640
DocCamHeight=480
DATEFOLDER=FALSE
CUTPAGETYPE=1
[SOUND]
Play=false
INI

count_files() { find "$work/out" -type f 2>/dev/null | wc -l; }
await_files() {
  for _ in $(seq 600); do
    [ "$(count_files)" -ge "$1" ] && return 0
    sleep 0.1
  done
  echo "FAIL: expected $1 file(s) in $work/out, found $(count_files)" >&2
  return 1
}

start_xvfb 1280x900
start_station "$velmora" "$work" || exit 1
wid=$STATION_WID
# Let the first frames arrive, then press Space in the window.
sleep 2
xdotool windowfocus --sync "$wid"
xdotool key --window "$wid" space
await_files 1
echo "Space: $(find "$work/out" -type f)"

kill -USR1 "$STATION_PID"
await_files 2
echo "SIGUSR1: $(count_files) files"

kill -TERM "$STATION_PID"
status=0
wait "$STATION_PID" || status=$?
STATION_PID=
if [ "$status" -ne 0 ]; then
  echo "FAIL: velmora ended with status $status" >&2
  cat "$work/velmora.log" >&2
  exit 1
fi
if ! grep -q '^INDEX=2' "$work/Sys.ini"; then
  echo "FAIL: Sys.ini was not saved at exit:" >&2
  cat "$work/Sys.ini" >&2
  exit 1
fi
echo "PASS: two captures, clean exit, Sys.ini saved"
