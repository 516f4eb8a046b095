#!/usr/bin/env bash
# What velmora-cli ocr makes of random noise: the text it gives (there
# should be none), its wall and CPU time (user + system) and its peak
# memory, per picture and crop mode, medians of RUNS runs.
#
#   bench/ocr_noise.sh [BUILD_DIR] [RUNS]
#
# The pictures are colour noise (every byte uniform, a fixed seed) written
# as raw PPM into BUILD_DIR/ocr-noise: a camera frame of 2592 x 1944 and
# 10000 x 10000 (300 MB, the largest picture IMAGE/MaxPixels lets in).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-3}
work=$build/ocr-noise
[ -x /usr/bin/time ] || { echo "ocr_noise: /usr/bin/time is needed (package time)" >&2; exit 1; }

cmake --build "$build" --target velmora-cli >/dev/null
if [ ! -f "$build/share/velmora/OCR_RLDA_LN_Gra.tpl" ]; then
  echo "ocr_noise: no template in $build/share/velmora (build with VELMORA_BUILD_TEMPLATE=ON)" >&2
  exit 1
fi
mkdir -p "$work"
for mode in 0 1; do
  printf '[IMAGE]\nCUTPAGETYPE=%s\n' "$mode" > "$work/Crop$mode.ini"
done
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
for w, h in ((2592, 1944), (10000, 10000)):
    path = os.path.join(work, "noise_%dx%d.ppm" % (w, h))
    if os.path.exists(path):
        continue
    r = random.Random(w)
    with open(path + ".part", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        for _ in range(h):
            f.write(r.randbytes(3 * w))
    os.replace(path + ".part", path)
PY

printf 'picture\tcrop\twall_s\tcpu_s\tpeak_MB\ttext_bytes\tstatus\n'
for picture in "$work"/noise_2592x1944.ppm "$work"/noise_10000x10000.ppm; do
  for mode in 1 0; do
    : > "$work/runs.txt"
    for ((k = 0; k < runs; ++k)); do
      status=0
      /usr/bin/time -f '%e %U %S %M' -o "$work/usage.txt" \
        "$build/src/cli/velmora-cli" ocr --config "$work/Crop$mode.ini" "$picture" \
        >"$work/text.txt" 2>/dev/null || status=$?
      printf '%s %s %s\n' "$(tail -n 1 "$work/usage.txt")" "$(wc -c <"$work/text.txt")" "$status" \
        >>"$work/runs.txt"
    done
    python3 - "$(basename "$picture" .ppm)" "$mode" "$work/runs.txt" <<'PY'
import statistics, sys
name, mode, path = sys.argv[1:]
rows = [line.split() for line in open(path) if line.strip()]
wall = statistics.median(float(r[0]) for r in rows)
cpu = statistics.median(float(r[1]) + float(r[2]) for r in rows)
peak = statistics.median(int(r[3]) for r in rows) / 1024
text = max(int(r[4]) for r in rows)
status = ",".join(sorted({r[5] for r in rows}))
print("%s\t%s\t%.2f\t%.2f\t%.0f\t%d\t%s" % (name, mode, wall, cpu, peak, text, status))
PY
  done
done
