#!/usr/bin/env bash
# Start-up cost of velmora-cli: wall time of short commands for two builds,
# run alternately in one session so both see the same machine load, with
# the median of N runs each and the ratio, plus the shared libraries each
# binary binds at start.
#
#   bench/startup_compare.sh BEFORE_CLI AFTER_CLI [PAGE_IMAGE] [RUNS]
#
# PAGE_IMAGE (optional) adds "ocr PAGE -o OUT"; each binary needs its
# template where LocateOcrTemplate finds it (e.g. <build>/data/).
set -euo pipefail
before=$1
after=$2
page=${3:-}
runs=${4:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds (wall) of one run of "$@", output discarded.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", (e - s) / 1e9 }'
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

compare() {
  local label=$1
  shift
  local b=() a=()
  # One warm-up each so the page cache holds both binaries and libraries.
  seconds "$before" "$@" >/dev/null
  seconds "$after" "$@" >/dev/null
  for ((i = 0; i < runs; i++)); do
    b+=("$(seconds "$before" "$@")")
    a+=("$(seconds "$after" "$@")")
  done
  local mb ma
  mb=$(printf '%s\n' "${b[@]}" | median)
  ma=$(printf '%s\n' "${a[@]}" | median)
  awk -v l="$label" -v b="$mb" -v a="$ma" \
    'BEGIN { printf "%-28s before %7.3f s   after %7.3f s   after/before %.2f\n", l, b, a, a / b }'
}

printf 'shared libraries (ldd): before %d, after %d\n' "$(ldd "$before" | wc -l)" "$(ldd "$after" | wc -l)"
printf 'imgcodecs in NEEDED: before %s, after %s\n' \
  "$(readelf -d "$before" | grep -c imgcodecs || true)" "$(readelf -d "$after" | grep -c imgcodecs || true)"
echo "median of $runs runs each, alternating:"
compare "--help" --help
if [ -n "$page" ]; then
  compare "ocr $(basename "$page")" ocr "$page" -o "$work/out.txt"
fi
