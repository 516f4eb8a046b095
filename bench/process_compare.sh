#!/usr/bin/env bash
# Whole-process cost of one capture from a file, beside the standard tools
# doing the nearest job on the same frame, side by side in one run:
#
#   colour:  velmora-cli process, crop mode 1, colour, JPEG (quality 70, the
#            station's default)     vs  cjpeg -quality 70 on the same PPM
#   b/w:     velmora-cli process, crop mode 1, black-and-white (speckles
#            below NoiseSize removed), Group 4 TIF
#                                   vs  unpaper cleaning and deskewing it
#
#   bench/process_compare.sh [VELMORA_CLI] [SCENE_PNG] [RUNS] [BEFORE_CLI]
#
# The frame is the scene (default data/scenes/page_turned.png) as a binary
# PPM, scaled to the document camera's 2592 x 1944 when it has another size.
# unpaper runs its whole default pipeline (black, noise, blur and grey
# filters, mask detection, deskew, border detection) with the deskew search
# widened to +-10 degrees to cover the page's turn, and writes a PBM: the
# same cleaning and straightening the b/w capture does, in its own way.
# Each pair runs alternately RUNS times (default 7) after one warm-up each;
# the medians of wall and CPU (user + system) seconds and their ratios are
# printed, then page faults and peak memory of one more velmora-cli run each
# and the start-up time of velmora-cli --help. BEFORE_CLI, another build,
# joins every alternation, so a change is measured under the same load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/release/src/cli/velmora-cli}
scene=${2:-$root/data/scenes/page_turned.png}
runs=${3:-7}
before=${4:-}

need=()
command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
command -v unpaper >/dev/null || need+=(unpaper)
command -v pngtopnm >/dev/null || need+=(netpbm)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
if [ ! -x "$cli" ]; then
  echo "process_compare: no velmora-cli at $cli (build the velmora-cli target)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frame=$work/frame.ppm
pngtopnm "$scene" > "$work/scene.ppm"
read -r width height < <(head -c 64 "$work/scene.ppm" | tr -s ' \n' '  ' | awk '{print $2, $3}')
if [ "$width $height" != "2592 1944" ]; then
  pamscale -xsize 2592 -ysize 1944 "$work/scene.ppm" > "$frame"
else
  mv "$work/scene.ppm" "$frame"
fi

mkdir -p "$work/out"
velmora_colour=("$cli" process --config "$work/Sys.ini" --set "FILE/FOLDPATH=$work/out"
  --set IMAGE/DATEFOLDER=FALSE --set IMAGE/CUTPAGETYPE=1 --set IMAGE/COLOR=0 "$frame")
velmora_bw=("$cli" process --config "$work/Sys.ini" --set "FILE/FOLDPATH=$work/out"
  --set IMAGE/DATEFOLDER=FALSE --set IMAGE/CUTPAGETYPE=1 --set IMAGE/COLOR=2 "$frame")
cjpeg_cmd=(cjpeg -quality 70 -outfile "$work/cjpeg.jpg" "$frame")
unpaper_cmd=(unpaper -q --overwrite --deskew-scan-range 10 -t pbm "$frame" "$work/unpaper.pbm")

# Every command must do its job before its time means anything.
check() {
  local what=$1 pattern=$2
  shift 2
  rm -f "$work"/out/*
  if ! "$@" >"$work/check.log" 2>&1; then
    echo "process_compare: $what failed:" >&2
    cat "$work/check.log" >&2
    exit 1
  fi
  if [ -n "$pattern" ] && ! compgen -G "$work/out/$pattern" >/dev/null; then
    echo "process_compare: $what wrote no $pattern" >&2
    exit 1
  fi
}
check "velmora-cli process (colour)" "*.jpg" "${velmora_colour[@]}"
check "velmora-cli process (b/w)" "*.tif" "${velmora_bw[@]}"
check cjpeg "" "${cjpeg_cmd[@]}"
check unpaper "" "${unpaper_cmd[@]}"

# "wall cpu" seconds of one run, output discarded.
timed() {
  local TIMEFORMAT='%R %U %S' report
  report=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || true
  awk '{printf "%s %.3f\n", $1, $2 + $3}' <<<"$report"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# compare LABEL... -- each command as the name of an array: the commands
# run in turn, RUNS times after one warm-up each; prints each one's medians
# and the ratio of every velmora command to the last one (the reference).
compare() {
  local labels=() names=()
  while [ "$1" != "--" ]; do labels+=("$1"); shift; done
  shift
  names=("$@")
  local n=${#names[@]} i k
  for ((k = 0; k < n; k++)); do
    local -n cmd=${names[k]}
    timed "${cmd[@]}" >/dev/null
    : >"$work/t$k.txt"
  done
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < n; k++)); do
      local -n cmd=${names[k]}
      timed "${cmd[@]}" >>"$work/t$k.txt"
    done
  done
  local wall=() cpu=()
  for ((k = 0; k < n; k++)); do
    wall+=("$(awk '{print $1}' "$work/t$k.txt" | median)")
    cpu+=("$(awk '{print $2}' "$work/t$k.txt" | median)")
    printf '%-26s wall %7.3f s  cpu %7.3f s\n' "${labels[k]}" "${wall[k]}" "${cpu[k]}"
  done
  for ((k = 0; k < n - 1; k++)); do
    awk -v l="${labels[k]} / ${labels[n - 1]}" -v wa="${wall[k]}" -v ca="${cpu[k]}" \
      -v wb="${wall[n - 1]}" -v cb="${cpu[n - 1]}" \
      'BEGIN { printf "ratio %-42s wall %6.3f  cpu %6.3f\n", l, wa / wb, ca / cb }'
  done
}

echo "frame: $(basename "$scene") as 2592 x 1944 PPM; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians of $runs alternating runs each:"
if [ -n "$before" ]; then
  before_colour=("$before" "${velmora_colour[@]:1}")
  before_bw=("$before" "${velmora_bw[@]:1}")
  check "$before process (colour)" "*.jpg" "${before_colour[@]}"
  compare "velmora colour (before)" "velmora colour JPEG" "cjpeg -quality 70" -- \
    before_colour velmora_colour cjpeg_cmd
  compare "velmora b/w (before)" "velmora b/w Group 4" "unpaper (clean, deskew)" -- \
    before_bw velmora_bw unpaper_cmd
else
  compare "velmora colour JPEG" "cjpeg -quality 70" -- velmora_colour cjpeg_cmd
  compare "velmora b/w Group 4" "unpaper (clean, deskew)" -- velmora_bw unpaper_cmd
fi

usage() {
  /usr/bin/time -f "%R %M" -o "$work/usage.txt" "$@" >/dev/null 2>&1 || true
  read -r faults rss <"$work/usage.txt"
  printf '%-26s minor page faults %6d  peak RSS %6.1f MB\n' "$label" "$faults" \
    "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
}
label="velmora colour" usage "${velmora_colour[@]}"
label="velmora b/w" usage "${velmora_bw[@]}"
if [ -n "$before" ]; then
  label="velmora colour (before)" usage "${before_colour[@]}"
  label="velmora b/w (before)" usage "${before_bw[@]}"
fi

# Start-up: a command that loads everything and does nothing else.
help_cmd=("$cli" --help)
true_cmd=(/bin/true)
if [ -n "$before" ]; then
  before_help=("$before" --help)
  compare "velmora-cli --help (before)" "velmora-cli --help" "/bin/true" -- \
    before_help help_cmd true_cmd
else
  compare "velmora-cli --help" "/bin/true" -- help_cmd true_cmd
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
