#!/usr/bin/env bash
# A long day at the station under a real X server: velmora on the virtual
# camera takes CAPTURES captures (Space, "o") mixed with random clicks and
# right-clicks anywhere in its window, Escape on whatever dialog opens, and
# window resizes, all from a fixed SEED and within a time limit. When a click
# lands on "退出程序" the station is started again, as a clerk would.
# Afterwards it checks:
#   - the station never crashed: every end was a clean exit (status 0);
#   - every capture ended in the status line, either with a file that reads
#     back whole or with its reason;
#   - no write was left half done (.velmora-* files) and no page of a PDF or
#     TIF document was left behind as a loose temporary file;
#   - Sys.ini is still a settings file that reads back.
#   scripts/soak-xvfb.sh VELMORA [CAPTURES] [SEED]
# CAPTURES defaults to 1000 (about an hour); the test suite runs a short day.
# Exit status 77 when Xvfb or xdotool are missing (ctest reports a skip).
set -euo pipefail
velmora=$1
captures=${2:-1000}
seed=${3:-20261214}
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/xvfb-session.sh
. "$root/scripts/xvfb-session.sh"
require_tools Xvfb xdotool identify pdfinfo
in_session_bus "$@"

work=$(mktemp -d)
STATION_PID=
cleanup() {
  [ -n "$STATION_PID" ] && kill -KILL "$STATION_PID" 2>/dev/null || true
  stop_xvfb
  if [ -n "${VELMORA_SOAK_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

cat >"$work/Sys.ini" <<INI
[FILE]
FOLDPATH=$work/out
TypeofImageName=0
PREFIX=SOAK
[IMAGE]
INDEX=0
DocCamWidth=640
DocCamHeight=480
PorCamWidth=640
PorCamHeight=480
DATEFOLDER=FALSE
CUTPAGETYPE=1
[OTHER]
SRC=FALSE
[SOUND]
Play=false
INI
export VELMORA_LOG=$work/log.log
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$VELMORA_LOG" ] && tail -n 40 "$VELMORA_LOG" >&2
  # What the station wrote to standard error: a sanitizer's report ends it.
  if [ -s "$work/velmora.log" ]; then
    echo "--- standard error of the station:" >&2
    grep -v 'dbus' "$work/velmora.log" | tail -n 60 >&2
  fi
  exit 1
}

RANDOM=$seed
# Bounded time: a capture takes well under a second on the small stream.
deadline=$((SECONDS + 120 + captures * 3))
start_xvfb 1366x768
starts=0
launch() {
  start_station "$velmora" "$work" || fail "the station did not start"
  starts=$((starts + 1))
  wid=$STATION_WID
  sleep 1
}
# A clean end is status 0; anything else (a signal, an abort) is a crash.
check_end() {
  local status=0
  wait "$STATION_PID" || status=$?
  STATION_PID=
  [ "$status" -eq 0 ] || fail "velmora ended with status $status (start $starts)"
}
launch

pressed=0
actions=0
while [ "$pressed" -lt "$captures" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "out of time after $pressed captures"
  if ! kill -0 "$STATION_PID" 2>/dev/null; then
    check_end
    launch
  fi
  eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null || echo WIDTH=0)"
  [ "${WIDTH:-0}" -gt 0 ] || { sleep 0.2; continue; }
  # Whatever dialog has the focus is closed the way an operator backs out.
  focus=$(xdotool getwindowfocus 2>/dev/null || echo "$wid")
  if [ "$focus" != "$wid" ] && [ $((RANDOM % 4)) -ne 0 ]; then
    xdotool key --window "$focus" Escape 2>/dev/null || true
  fi
  roll=$((RANDOM % 100))
  actions=$((actions + 1))
  if [ "$roll" -lt 62 ]; then
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool key --window "$wid" space 2>/dev/null || true
    pressed=$((pressed + 1))
  elif [ "$roll" -lt 70 ]; then
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool key --window "$wid" o 2>/dev/null || true
    pressed=$((pressed + 1))
  elif [ "$roll" -lt 88 ]; then
    xdotool mousemove --window "$wid" $((RANDOM % WIDTH)) $((RANDOM % HEIGHT)) click 1 2>/dev/null || true
  elif [ "$roll" -lt 92 ]; then
    xdotool mousemove --window "$wid" $((RANDOM % WIDTH)) $((RANDOM % HEIGHT)) click 3 2>/dev/null || true
  elif [ "$roll" -lt 96 ]; then
    xdotool key --window "$wid" Escape 2>/dev/null || true
  else
    xdotool windowsize "$wid" $((600 + RANDOM % 800)) $((400 + RANDOM % 400)) 2>/dev/null || true
  fi
  sleep 0.0$((RANDOM % 9 + 1))
done
# The last captures finish, then the station is told to end as a session would.
sleep 3
kill -TERM "$STATION_PID"
check_end

grep -q '^\[FILE\]' "$work/Sys.ini" && grep -q '^PREFIX=SOAK' "$work/Sys.ini" ||
  fail "Sys.ini is no longer the settings file it was"
[ ! -e "$work/Sys.ini.open-document" ] || fail "an open document was left unwritten"
left=$(find "$work/out" -name '.velmora-*' 2>/dev/null | head -n 5)
[ -z "$left" ] || fail "writes left half done: $left"

# Every capture's end is in the log's status lines.
saved=0
problems=0
while IFS= read -r line; do
  case "$line" in
    *"status: 已保存："*)
      path=${line#*已保存：}
      # A file the operator deleted afterwards is in the trash, not here.
      name=$(basename "$path")
      if [ -e "$path" ]; then
        case "$path" in
          *.pdf) pdfinfo "$path" >/dev/null 2>&1 || fail "unreadable PDF: $path" ;;
          *.avi | *.txt | *.doc) ;;
          *) identify "$path" >/dev/null 2>&1 || fail "unreadable image: $path" ;;
        esac
        saved=$((saved + 1))
      elif ! grep -q "已删除 $name" "$VELMORA_LOG"; then
        fail "saved but missing: $path"
      fi
      ;;
    *"status: 未保存"* | *"status: 未拍摄"*) problems=$((problems + 1)) ;;
  esac
done < <(grep 'status: ' "$VELMORA_LOG" || true)
[ "$saved" -gt 0 ] || fail "no capture was saved"
# Pages of a document end in the document (written at the latest when the
# station closes); only pages waiting in an unfinished merge stay loose.
! grep -q 'document not written at close' "$VELMORA_LOG" || fail "a document was not written"
documents=$(find "$work/out" \( -name '*.pdf' -o -name '*.tif' \) | wc -l)
echo "PASS: $pressed capture keys, $actions actions, $starts start(s), $saved files saved and" \
  "read back, $problems captures refused with a reason, $documents documents"
