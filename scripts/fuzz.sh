#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers that take outside bytes (the
# settings file, the OEM profile, JPEG decoding, multi-page TIFF pages) with
# clang, AddressSanitizer and UBSan, and runs each one in turn. Exit status 0
# when no target found a fault.
#   scripts/fuzz.sh [SECONDS]       each target for SECONDS (default 60)
#   scripts/fuzz.sh --runs N        each target for N executions (10000000 for
#                                   the long run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
limit=(-max_total_time="${1:-60}")
if [ "${1:-}" = "--runs" ]; then limit=(-runs="${2:?--runs takes a count}"); fi
# VELMORA_FUZZ_SEED fixes libFuzzer's seed, so that a bounded run sees the
# same inputs on every machine (the test suite's run); 0, the default, is a
# fresh seed each time (the long runs, which should wander).
limit+=(-seed="${VELMORA_FUZZ_SEED:-0}")

# The libraries are instrumented for coverage too, so the fuzzer sees the
# parser's branches and not only the entry point's.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELMORA_BUILD_FUZZ=ON -DVELMORA_BUILD_TEMPLATE=OFF -DVELMORA_BUILD_BENCH=OFF \
  -DVELMORA_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
targets=(velmora_settings_fuzz velmora_jpeg_fuzz velmora_tiff_pages_fuzz velmora_fuzz_oem_profile)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

corpus=$build/fuzz-corpus
mkdir -p "$corpus"/{settings,jpeg,tiff_pages,oem_profile}
# Seeds: a settings file, a small JPEG and a two-page TIFF, made with the
# tools the build has; the OEM profile starts from the shipped one when built.
printf '[FILE]\r\nFOLDPATH=/tmp/x\r\n; comment\r\n[IMAGE]\r\nINDEX=7\r\nXDPI=300\r\n' \
  >"$corpus/settings/seed.ini"
printf '\xef\xbb\xbf[IMAGE]\nCOLOR=2\n' >"$corpus/settings/bom.ini"
python3 - "$corpus" <<'PY' || true
import sys, zlib, struct
corpus = sys.argv[1]
# A 2-page uncompressed 8x8 grey TIFF.
def ifd(offset_next, data_offset):
    entries = [(256, 3, 1, 8), (257, 3, 1, 8), (258, 3, 1, 8), (259, 3, 1, 1),
               (262, 3, 1, 1), (273, 4, 1, data_offset), (277, 3, 1, 1),
               (278, 3, 1, 8), (279, 4, 1, 64)]
    out = struct.pack('<H', len(entries))
    for tag, typ, count, value in entries:
        out += struct.pack('<HHI', tag, typ, count) + (struct.pack('<HH', value, 0) if typ == 3 else struct.pack('<I', value))
    return out + struct.pack('<I', offset_next)
header = b'II*\x00' + struct.pack('<I', 8)
first = ifd(0, 0)
size = len(first)
data1 = 8 + 2 * size
data2 = data1 + 64
tiff = header + ifd(8 + size, data1) + ifd(0, data2) + bytes(range(64)) + bytes(64)
open(corpus + '/tiff_pages/two-pages.tif', 'wb').write(tiff)
PY
if [ -f "$build/data/data.dat" ]; then cp "$build/data/data.dat" "$corpus/oem_profile/"; fi
# A small baseline and a progressive JPEG (cjpeg comes with the test
# packages), and the same cut in half.
{ printf 'P6\n16 12\n255\n'; head -c 576 /dev/urandom; } >"$corpus/seed.ppm"
if command -v cjpeg >/dev/null; then
  cjpeg -quality 60 "$corpus/seed.ppm" >"$corpus/jpeg/baseline.jpg"
  cjpeg -quality 60 -progressive "$corpus/seed.ppm" >"$corpus/jpeg/progressive.jpg"
  head -c 200 "$corpus/jpeg/baseline.jpg" >"$corpus/jpeg/torn.jpg"
fi
rm -f "$corpus/seed.ppm"

export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=0:detect_leaks=1}
for target in "${targets[@]}"; do
  name=${target#velmora_}; name=${name%_fuzz}; name=${name#fuzz_}
  binary=$(find "$build/tests" -name "$target" -type f | head -n 1)
  echo "fuzz.sh: $target (${limit[*]})"
  "$binary" "$corpus/$name" "${limit[@]}" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_len=262144 -print_final_stats=1 -timeout=30 2>&1 | tail -n 12
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz.sh: $target found a fault" >&2; exit 1; }
done
