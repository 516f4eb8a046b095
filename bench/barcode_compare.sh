#!/usr/bin/env bash
# Share of images decoded and time per image: velmora-cli barcode (zbar's
# processor after the adaptive threshold, then on the plain grey page when
# that finds nothing; QR bytes decoded by us) against
# zbarimg on the ZXing black-box QR and EAN-13 samples, side by side in one
# run. Each sample N.png has N.txt with the exact expected text.
#
#   bench/barcode_compare.sh [TESTDATA_DIR] [VELMORA_CLI]
#
# TESTDATA_DIR defaults to ../shared/testdata beside the checkout;
# VELMORA_CLI to build/release/src/cli/velmora-cli (scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
testdata=${1:-$root/../shared/testdata}
cli=${2:-${VELMORA_CLI:-$root/build/release/src/cli/velmora-cli}}

[ -d "$testdata/zxing" ] || { echo "no samples under $testdata/zxing" >&2; exit 2; }
[ -x "$cli" ] || { echo "no velmora-cli at $cli (build it with scripts/build.sh)" >&2; exit 2; }
command -v zbarimg >/dev/null || { echo "zbarimg is missing (apt-get install zbar-tools)" >&2; exit 2; }

exec python3 - "$testdata/zxing" "$cli" <<'PY'
import glob, os, statistics, subprocess, sys, time

zxing, cli = sys.argv[1], sys.argv[2]

def run(command):
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True)
    return done, (time.perf_counter() - start) * 1000.0

def decoded(expected, symbols):
    return any(s == expected for s in symbols)

rows = {}
for folder in sorted(glob.glob(os.path.join(zxing, "qrcode-*")) + glob.glob(os.path.join(zxing, "ean13-*"))):
    family = os.path.basename(folder).split("-")[0]
    images = []
    for image in sorted(glob.glob(os.path.join(folder, "*"))):
        stem, ext = os.path.splitext(image)
        if ext.lower() in (".png", ".jpg", ".jpeg", ".gif") and os.path.exists(stem + ".txt"):
            images.append(image)
    row = rows.setdefault(family, {"n": 0, "ours": 0, "zbar": 0, "scan_ms": [], "ours_total": 0.0, "zbar_total": 0.0})

    # Share decoded: each image on its own, so every answer belongs to its image.
    for image in images:
        expected = open(os.path.splitext(image)[0] + ".txt", "rb").read().decode("utf-8", "replace")
        ours, _ = run([cli, "barcode", "--time", image])
        # One symbol per line "TYPE<TAB>DATA"; data may hold line breaks, so a
        # line without a tab continues the previous symbol's data.
        symbols = []
        for line in ours.stdout.decode("utf-8", "replace").split("\n")[:-1]:
            if "\t" in line:
                symbols.append(line.split("\t", 1)[1])
            elif symbols:
                symbols[-1] += "\n" + line
        row["scan_ms"] += [float(l.split("\t")[1]) for l in ours.stderr.decode().splitlines()
                           if l.startswith("time_ms\t")]
        theirs, _ = run(["zbarimg", "-q", "--raw", image])
        # --raw prints each symbol's data and a line break; multi-line data is
        # matched as the whole output as well as line by line.
        text = theirs.stdout.decode("utf-8", "replace")
        zsymbols = [text[:-1]] + text[:-1].split("\n") if text else []
        row["n"] += 1
        row["ours"] += decoded(expected, symbols)
        row["zbar"] += decoded(expected, zsymbols)

    # Time per image: one process per folder for each program, so program
    # start-up (velmora-cli loads all of OpenCV) is spread over the images.
    _, ms = run([cli, "barcode"] + images)
    row["ours_total"] += ms
    _, ms = run(["zbarimg", "-q", "--raw"] + images)
    row["zbar_total"] += ms

print("symbology  images  velmora decoded   zbarimg decoded   velmora ms/image   ScanBarcodes ms (median)   zbarimg ms/image   time ratio")
for family, r in rows.items():
    ours_ms = r["ours_total"] / r["n"]
    zbar_ms = r["zbar_total"] / r["n"]
    print(f"{family:<10} {r['n']:>6}  {r['ours']:>4} ({100.0*r['ours']/r['n']:5.1f}%)    {r['zbar']:>4} ({100.0*r['zbar']/r['n']:5.1f}%)    "
          f"{ours_ms:10.1f}         {statistics.median(r['scan_ms']):10.1f}               {zbar_ms:10.1f}        {ours_ms/zbar_ms:6.2f}")
print("ms/image: one run of each program over each folder, divided by the images;")
print("ScanBarcodes: time inside velmora-cli per image (threshold + zbar), start-up excluded")
PY
