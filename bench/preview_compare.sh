#!/usr/bin/env bash
# In one run, on a release build:
#  1. the preview of a 2592 x 1944 MJPEG stream at 15 fps with the page
#     outline (decode, detection, drawing), as a share of one core, beside
#     decoding every frame whole (velmora_bench_mjpeg_preview, medians);
#  2. Space to file from whole processes: `velmora-cli capture --count 1`
#     and `--count 4` on the emulated UVC camera (MJPEG 2592 x 1944, 15 fps,
#     preloaded as scripts/with-emulated-camera.sh does) and on the virtual camera
#     playing the same scene, run in turn A B A B ...; each capture after
#     the first is (count 4 - count 1) / 3, so start-up and discovery drop
#     out. The emulated camera's own CPU time (its `stats` line) is reported
#     and taken out of its figures.
#
#   bench/preview_compare.sh [BUILD_DIR] [RUNS] [REPETITIONS]
#
# RUNS (default 9) whole-process pairs, REPETITIONS (default 7) of each
# benchmark; 0 leaves that part out.
# The machine's load average is printed first: on a shared machine only the
# medians and the ratios measured side by side mean anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-9}
repetitions=${3:-7}
bench=$build/bench/velmora_bench_mjpeg_preview
cli=$build/src/cli/velmora-cli
uvc=$build/tests/support/emulated_uvc/libvelmora_emulated_uvc.so
for file in "$bench" "$cli" "$uvc"; do
  [ -e "$file" ] || { echo "preview_compare: $file is missing (build it)" >&2; exit 1; }
done
scene=$root/data/scenes/page_turned.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$repetitions" -gt 0 ]; then
echo
echo "== preview of 2592x1944 MJPEG, one core (median of $repetitions) =="
# Repetitions interleaved at random, so a change of the machine's load
# falls on every row alike rather than on the rows that happened to run then.
"$bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_format=console 2>/dev/null >"$work/bench.txt"
awk '/_median/ {
  name = $1; sub(/_median$/, "", name)
  share = ""
  for (i = 1; i <= NF; ++i) if ($i ~ /^core15=/) { share = $i; sub(/^core15=/, "", share) }
  if (share ~ /m$/) { sub(/m$/, "", share); share = share / 1000 }
  if (share == "") printf "%-44s %8.2f ms\n", name, $4
  else printf "%-44s %8.2f ms   %5.1f %% of a core at 15 fps\n", name, $4, share * 100
}' "$work/bench.txt" | sort
fi
[ "$runs" -gt 0 ] || exit 0

echo
echo "== Space to file, whole processes in turn: velmora-cli capture --count 1 and 4 (median of $runs) =="
capture() {  # OUTPUT_DIR COUNT: the common arguments
  printf '%s\n' capture --config "$1/Sys.ini" --set "FILE/FOLDPATH=$1/out" \
    --set IMAGE/DATEFOLDER=FALSE --set IMAGE/DocCamWidth=2592 --set IMAGE/DocCamHeight=1944 \
    --set IMAGE/CUTPAGETYPE=1 --count "$2"
}
run_a() {  # COUNT
  mapfile -t arguments < <(capture "$work/a" "$1")
  # What scripts/with-emulated-camera.sh sets for a program without a
  # sanitizer, without its own look-ups (ldd), which are not the camera's.
  VELMORA_EMULATED_UVC=stats LD_PRELOAD=$uvc "$cli" "${arguments[@]}"
}
run_b() {  # COUNT
  mapfile -t arguments < <(capture "$work/b" "$1")
  "$cli" "${arguments[@]}" --virtual-camera="$scene"
}
# One run: wall, user and system seconds of the whole process, and the
# emulation's own CPU seconds (0 for the virtual camera), on one line.
timed() {  # a|b COUNT
  local TIMEFORMAT='%R %U %S'
  mkdir -p "$work/$1"
  rm -rf "$work/$1/out"
  { time "run_$1" "$2" >"$work/$1/stdout" 2>"$work/$1/stderr"; } 2>"$work/$1/time"
  local pages
  pages=$(find "$work/$1/out" -name '*.jpg' 2>/dev/null | wc -l)
  if [ "$pages" -ne "$2" ]; then
    echo "preview_compare: run $1 wrote $pages of $2 pages:" >&2
    cat "$work/$1/stderr" >&2
    exit 1
  fi
  echo "$(cat "$work/$1/time") $(awk '/velmora-emulated-uvc:/ {print $(NF-6) / 1000}' \
    "$work/$1/stderr" | tail -1 | grep . || echo 0)"
}
timed a 1 >/dev/null
timed b 1 >/dev/null  # warm-up of each
for _ in $(seq "$runs"); do
  for count in 1 4; do
    timed a "$count" >>"$work/a$count.txt"
    timed b "$count" >>"$work/b$count.txt"
  done
done
ms() { awk "{print ($1) * 1000}" "$2" | median; }
for side in a b; do
  name=$([ $side = a ] && echo "emulated camera" || echo "virtual camera ")
  printf '%s  --count 1: wall %5.0f ms, CPU %5.0f ms (emulation %3.0f ms)   --count 4: wall %5.0f ms, CPU %5.0f ms (emulation %3.0f ms)\n' \
    "$name" "$(ms '$1' "$work/${side}1.txt")" "$(ms '$2 + $3' "$work/${side}1.txt")" \
    "$(ms '$4' "$work/${side}1.txt")" "$(ms '$1' "$work/${side}4.txt")" \
    "$(ms '$2 + $3' "$work/${side}4.txt")" "$(ms '$4' "$work/${side}4.txt")"
done
# Each capture after the first: (count 4 - count 1) / 3, pair by pair, so
# start-up, discovery and the first frame drop out; the emulation's CPU
# time is taken out of the emulated camera's figure.
a_each=$(paste -d' ' "$work/a1.txt" "$work/a4.txt" | awk '{print (($5 - $1) - ($8 - $4)) * 1000 / 3}' | median)
b_each=$(paste -d' ' "$work/b1.txt" "$work/b4.txt" | awk '{print ($5 - $1) * 1000 / 3}' | median)
a_first=$(awk '{print ($1 - $4) * 1000}' "$work/a1.txt" | median)
b_first=$(ms '$1' "$work/b1.txt")
awk -v a="$a_each" -v b="$b_each" -v af="$a_first" -v bf="$b_first" 'BEGIN {
  printf "Space to file per capture after the first: emulated %.0f ms, virtual %.0f ms, difference %+.0f ms\n", a, b, a - b
  printf "whole run of one capture, emulation taken out: emulated %.0f ms, virtual %.0f ms, difference %+.0f ms\n", af, bf, af - bf
  printf "(one frame interval: 66.7 ms at the emulated camera'"'"'s 15 fps, 100 ms at the virtual camera'"'"'s 10 fps)\n" }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
