#!/usr/bin/env bash
# Builds the template loader's libFuzzer target with clang and runs it for a
# bounded time (default 120 s) from a seed corpus of small valid and broken
# templates. Exit status 0 when no crash was found.
#   scripts/fuzz-template.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
build=$root/build/fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELMORA_BUILD_FUZZ=ON -DVELMORA_BUILD_TEMPLATE=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target velmora_template_loader_fuzz

corpus=$build/fuzz-corpus
mkdir -p "$corpus"
# Seeds: little-endian records (rows, cols, type, elements) written with
# printf, so the fuzzer starts from the grammar's shapes.
rec() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(( $1 & 255 )) $(( ($1 >> 8) & 255 )) $(( ($1 >> 16) & 255 )) $(( ($1 >> 24) & 255 )))"; }
tok() { rec 1; rec ${#1}; rec 1; printf '%s' "$1"; }
dbl() { rec "$1"; rec "$2"; rec 5; head -c $(( $1 * $2 * 8 )) /dev/zero; }
{ tok "NEW:RLDA_PLUS_MQDF"; tok "-N"; tok "LN"; tok "-F"; tok "GRA"; tok "-S"; tok "L2";
  tok "-TRS"; dbl 2 512; tok "+AA"; dbl 2 1; dbl 1 2; dbl 1 1; dbl 1 1; dbl 1 1; } > "$corpus/mqdf"
{ tok "NEW"; tok "LN"; tok "None"; tok "Cos"; tok "TRS"; dbl 1 4096; tok "AA"; dbl 1 1;
  tok "NEW"; tok "BI"; tok "PPF"; tok "City"; tok "BB"; dbl 2 32; } > "$corpus/multi"
{ tok "NEW:MQDF"; tok "-F"; tok "GAB:4:2:8"; tok "+AB"; rec 2147483647; rec 2147483647; rec 5; } > "$corpus/hostile"

ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=0:detect_leaks=1} \
  "$build/tests/fuzz/velmora_template_loader_fuzz" "$corpus" -max_total_time="$seconds" \
  -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1
