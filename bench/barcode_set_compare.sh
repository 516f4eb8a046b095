#!/usr/bin/env bash
# Whole sets in one process: velmora-cli barcode over every PNG of the ZXing
# QR samples (qrcode-*) and of the EAN-13 samples (ean13-*), beside
# zbarimg -q on the same list, and beside a second velmora-cli (an older
# build) when given. The programs take turns round by round, rotating who
# goes first, so all see the same machine load; the table shows the median
# over the rounds of wall and CPU (user + system) time for the whole set.
#
#   bench/barcode_set_compare.sh TESTDATA_DIR VELMORA_CLI [ROUNDS] [BASELINE_CLI]
set -euo pipefail
testdata=${1:?testdata folder}
cli=${2:?velmora-cli}
rounds=${3:-5}
baseline=${4:-}
command -v zbarimg >/dev/null || { echo "zbarimg is missing (apt-get install zbar-tools)" >&2; exit 2; }

exec python3 - "$testdata/zxing" "$cli" "$rounds" "$baseline" <<'PY'
import glob, os, resource, statistics, subprocess, sys, time

zxing, cli, rounds, baseline = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
programs = [("velmora", [cli, "barcode"])]
if baseline:
    programs.append(("baseline", [baseline, "barcode"]))
programs.append(("zbarimg", ["zbarimg", "-q"]))

def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)

print(f"one process per set, {rounds} rounds, programs taking turns; median seconds wall (cpu)")
for family in ("qrcode", "ean13"):
    images = sorted(glob.glob(os.path.join(zxing, family + "-*", "*.png")))
    for _, command in programs:  # warm the page cache
        run(command + images[:1])
    times = {name: [] for name, _ in programs}
    for r in range(rounds):
        first = r % len(programs)
        for name, command in programs[first:] + programs[:first]:
            times[name].append(run(command + images))
    z = statistics.median(w for w, _ in times["zbarimg"])
    line = f"{family:<7} {len(images):>4} images"
    for name, _ in programs:
        w = statistics.median(w for w, _ in times[name])
        c = statistics.median(c for _, c in times[name])
        line += f"   {name} {w:6.3f} ({c:6.3f})"
    for name, _ in programs[:-1]:
        line += f"   {name}/zbarimg {statistics.median(w for w, _ in times[name]) / z:5.3f}"
    print(line)
PY
