#!/usr/bin/env bash
# Cost of a document made from one multi-page TIF, by page count: the pdf and
# tiff commands should grow linearly (twice the pages, twice the time and
# the bytes read), not with the square of the page count.
#
#   bench/multipage_compare.sh [VELMORA_CLI] [PAGES...]   (default 250 500 1000)
#
# The input repeats one Group 4 page (a sample scene turned black-and-white)
# PAGES times with tiffcp. Each command runs three times per size; the median
# wall seconds, the bytes the process read (rchar) and the ratio to the
# previous size are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/release/src/cli/velmora-cli}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250 500 1000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" tiff --color 2 "$work/page.tif" "$root/data/scenes/page_turned.png" >/dev/null
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Seconds and bytes read of one run, "SECONDS RCHAR".
measure() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
start = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
rchar = 0
while p.poll() is None:
    try:
        with open(f"/proc/{p.pid}/io") as io:
            for line in io:
                if line.startswith("rchar:"):
                    rchar = int(line.split()[1])
    except OSError:
        pass
    time.sleep(0.02)
print(f"{time.monotonic() - start:.3f} {rchar}")
PY
}

printf '%-6s %6s %10s %14s %8s\n' command pages seconds bytes_read ratio
for command in pdf tiff; do
  previous=
  for pages in "${sizes[@]}"; do
    args=()
    for ((i = 0; i < pages; ++i)); do args+=("$work/page.tif"); done
    tiffcp "${args[@]}" "$work/in.tif"
    times=() reads=()
    for run in 1 2 3; do
      read -r seconds bytes < <(measure "$cli" "$command" "$work/out.$command" "$work/in.tif")
      times+=("$seconds") reads+=("$bytes")
    done
    t=$(printf '%s\n' "${times[@]}" | median)
    r=$(printf '%s\n' "${reads[@]}" | median)
    ratio=-
    [ -n "$previous" ] && ratio=$(awk -v a="$t" -v b="$previous" 'BEGIN {printf "%.2f", a / b}')
    printf '%-6s %6d %10s %14s %8s\n' "$command" "$pages" "$t" "$r" "$ratio"
    previous=$t
  done
done
