#!/usr/bin/env bash
# The station's start as a clerk sees it: from exec of velmora to the first
# camera picture on the X server's screen, measured from outside under Xvfb
# (1366 x 768), on the virtual camera, with a fresh settings file each run.
#
#   bench/station_start_xvfb.sh [VELMORA] [RUNS]
#
# The picture counts as shown once a patch in the middle of the preview is no
# longer one flat colour (ImageMagick's standard deviation of the patch, read
# every 30 ms or so: each reading itself takes some milliseconds, which the
# figures include). Prints each run and the median; the machine's load
# average beside it, since the figure is a wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
velmora=${1:-$root/build/release/src/app/velmora}
runs=${2:-7}
[ -x "$velmora" ] || { echo "station_start_xvfb: $velmora is missing (build it)" >&2; exit 1; }
# shellcheck source=scripts/xvfb-session.sh
. "$root/scripts/xvfb-session.sh"
require_tools Xvfb xdotool import
in_session_bus "$@"

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 1366x768
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# One start: prints the milliseconds from exec to the first picture.
one_start() {
  local run=$1 start wid geometry width height deviation
  rm -rf "$work/run" "$XDG_CONFIG_HOME"
  mkdir -p "$work/run/out"
  printf '[FILE]\nFOLDPATH=%s\n[IMAGE]\nDATEFOLDER=FALSE\n[SOUND]\nPlay=false\n' "$work/run/out" \
    >"$work/run/Sys.ini"
  start=$(now_ms)
  "$velmora" --config "$work/run/Sys.ini" --virtual-camera >"$work/run/velmora.log" 2>&1 &
  pid=$!
  wid=
  while [ -z "$wid" ]; do
    wid=$(xdotool search --onlyvisible --name Velmora 2>/dev/null | head -n1 || true)
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "velmora ended before its window showed:" >&2
      cat "$work/run/velmora.log" >&2
      return 1
    fi
    [ $(($(now_ms) - start)) -lt 60000 ] || { echo "no window within 60 s" >&2; return 1; }
  done
  geometry=$(xdotool getwindowgeometry --shell "$wid")
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  # The preview fills the window's left part: a patch around its middle.
  local crop
  crop="$((width / 5))x$((height / 5))+$((width / 4))+$((height / 3))"
  while :; do
    deviation=$(import -silent -window "$wid" -crop "$crop" -format '%[fx:standard_deviation]' \
      info: 2>/dev/null || echo 0)
    if awk -v d="$deviation" 'BEGIN { exit !(d > 0.03) }'; then break; fi
    [ $(($(now_ms) - start)) -lt 60000 ] || { echo "no picture within 60 s" >&2; return 1; }
  done
  echo $(($(now_ms) - start))
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

one_start 0 >/dev/null  # warm-up: libraries into the page cache
for run in $(seq "$runs"); do
  ms=$(one_start "$run")
  echo "run $run: ${ms} ms" >&2
  echo "$ms"
done | median >"$work/median"
echo "exec to first picture on the X server, median of $runs: $(cat "$work/median") ms" \
  "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
