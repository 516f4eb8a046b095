#!/usr/bin/env bash
# Share of images decoded and time per image: velmora-cli barcode (zbar's
# processor after the adaptive threshold, then on the plain grey page when
# that finds nothing; QR bytes decoded by us) against zbarimg on the ZXing
# black-box QR and EAN-13 samples, side by side in one run. Each sample N.png
# has N.txt with the exact expected text.
#
#   bench/barcode_compare.sh [TESTDATA_DIR] [VELMORA_CLI] [ROUNDS] [BASELINE_CLI]
#
# TESTDATA_DIR defaults to ../shared/testdata beside the checkout;
# VELMORA_CLI to build/release/src/cli/velmora-cli (scripts/build.sh);
# ROUNDS (default 3) is how often every image is run by each program;
# BASELINE_CLI, when given, is another velmora-cli (an older build) run in
# the same rotation, so that a change is measured under the same load.
#
# Every image is run as one whole process of each program, the programs
# taking turns image by image and rotating who goes first, so all see the
# same machine load. Time per image is the median over rounds for each
# image, and the table shows the median over the images of a set, as wall
# time and as CPU time (user + system) of the process. The script then lists
# every image one program reads and the other does not, and, as a second
# figure, one process per set for each program (start-up spread over the
# set), over VELMORA_SET_ROUNDS rounds (default ROUNDS). One process per set
# is the noisier figure on a shared machine: VELMORA_SETS_ONLY=1 runs only
# that one, so that more rounds of it fit in the time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
testdata=${1:-$root/../shared/testdata}
cli=${2:-${VELMORA_CLI:-$root/build/release/src/cli/velmora-cli}}
rounds=${3:-3}
baseline=${4:-}

[ -d "$testdata/zxing" ] || { echo "no samples under $testdata/zxing" >&2; exit 2; }
[ -x "$cli" ] || { echo "no velmora-cli at $cli (build it with scripts/build.sh)" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no baseline velmora-cli at $baseline" >&2; exit 2; }
command -v zbarimg >/dev/null || { echo "zbarimg is missing (apt-get install zbar-tools)" >&2; exit 2; }

exec python3 - "$testdata/zxing" "$cli" "$rounds" "$baseline" <<'PY'
import glob, os, resource, statistics, subprocess, sys, time

zxing, cli, rounds, baseline = sys.argv[1], sys.argv[2], max(1, int(sys.argv[3])), sys.argv[4]
set_rounds = max(1, int(os.environ.get("VELMORA_SET_ROUNDS") or rounds))
sets_only = os.environ.get("VELMORA_SETS_ONLY") == "1"

def children_cpu_ms():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1000.0

def run(command):
    """Runs `command` to its end: its output, wall ms and CPU ms."""
    cpu = children_cpu_ms()
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True)
    return done, (time.perf_counter() - start) * 1000.0, children_cpu_ms() - cpu

def ours_symbols(stdout):
    # One symbol per line "TYPE<TAB>DATA" with tabs, line breaks and
    # backslashes escaped in the data.
    symbols = []
    for line in stdout.decode("utf-8", "replace").split("\n"):
        if "\t" in line:
            data = line.split("\t", 1)[1]
            out, i = [], 0
            while i < len(data):
                if data[i] == "\\" and i + 1 < len(data):
                    out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(data[i + 1], data[i + 1]))
                    i += 2
                else:
                    out.append(data[i])
                    i += 1
            symbols.append("".join(out))
    return symbols

def zbar_symbols(stdout):
    # --raw prints each symbol's data and a line break; multi-line data is
    # matched as the whole output as well as line by line.
    text = stdout.decode("utf-8", "replace")
    return [text[:-1]] + text[:-1].split("\n") if text else []

# name, command for one image, reader of its output
programs = [("velmora", [cli, "barcode", "--time"], ours_symbols)]
if baseline:
    programs.append(("baseline", [baseline, "barcode", "--time"], ours_symbols))
programs.append(("zbarimg", ["zbarimg", "-q", "--raw"], zbar_symbols))
names = [name for name, _, _ in programs]

sets = []
for folder in sorted(glob.glob(os.path.join(zxing, "qrcode-*")) + glob.glob(os.path.join(zxing, "ean13-*"))):
    for image in sorted(glob.glob(os.path.join(folder, "*"))):
        stem, ext = os.path.splitext(image)
        if ext.lower() in (".png", ".jpg", ".jpeg", ".gif") and os.path.exists(stem + ".txt"):
            sets.append((os.path.basename(folder).split("-")[0], image))

# image -> {"family", name -> {"wall": [ms], "cpu": [ms], "ok": bool, "scan": [ms]}}
results = {}
# One warm-up of each program so the page cache holds them and their libraries.
for _, command, _ in programs:
    run(command + [sets[0][1]])
families = []
for family, _ in sets:
    if family not in families:
        families.append(family)

# One process per set for each program, taking turns: start-up spread over
# the images of the set.
def per_set(set_rounds):
    print()
    print(f"one process per set, ms/image, wall (cpu), median of {set_rounds} rounds, programs taking turns:")
    for family in families:
        images = [image for f, image in sets if f == family]
        walls = {n: [] for n in names}
        cpus = {n: [] for n in names}
        for r in range(set_rounds):
            first = r % len(programs)
            for name, command, _ in programs[first:] + programs[:first]:
                if name != "zbarimg":
                    command = command[:-1]  # without --time
                _, wall, cpu = run(command + images)
                walls[name].append(wall / len(images))
                cpus[name].append(cpu / len(images))
        z = statistics.median(walls["zbarimg"])
        print(f"{family:<10} " + "   ".join(
            f"{n} {statistics.median(walls[n]):6.1f} ({statistics.median(cpus[n]):6.1f})" for n in names) +
            "".join(f"   {n}/zbarimg {statistics.median(walls[n]) / z:5.3f}" for n in names[:-1]))

if sets_only:
    per_set(set_rounds)
    sys.exit(0)

for r in range(rounds):
    for index, (family, image) in enumerate(sets):
        expected = open(os.path.splitext(image)[0] + ".txt", "rb").read().decode("utf-8", "replace")
        entry = results.setdefault(image, {"family": family})
        first = (index + r) % len(programs)
        for name, command, symbols in programs[first:] + programs[:first]:
            done, wall, cpu = run(command + [image])
            mine = entry.setdefault(name, {"wall": [], "cpu": [], "scan": []})
            mine["wall"].append(wall)
            mine["cpu"].append(cpu)
            mine["ok"] = expected in symbols(done.stdout)
            mine["scan"] += [float(l.split("\t")[1]) for l in done.stderr.decode().splitlines()
                             if l.startswith("time_ms\t")]

def set_median(entries, name, what):
    return statistics.median(statistics.median(e[name][what]) for e in entries)

print(f"whole process per image, median over the images of each set ({rounds} rounds, programs taking turns):")
for what in ("wall", "cpu"):
    print(f"{what} ms:")
    print("set        images  " + "".join(f"{n:>10} ms" for n in names) +
          "".join(f"   {n}/zbarimg" for n in names[:-1]))
    for family in families:
        entries = [e for e in results.values() if e["family"] == family]
        medians = [set_median(entries, n, what) for n in names]
        print(f"{family:<10} {len(entries):>6}  " + "".join(f"{m:13.1f}" for m in medians) +
              "".join(f"   {m / medians[-1]:{len(n) + 8}.3f}" for n, m in zip(names[:-1], medians[:-1])))
print()
print("set        images  " + "".join(f"{n + ' decoded':>18}" for n in names) + "   ScanBarcodes ms (velmora)")
totals = {n: 0 for n in names}
for family in families:
    entries = [e for e in results.values() if e["family"] == family]
    n = len(entries)
    oks = [sum(e[name]["ok"] for e in entries) for name in names]
    for name, ok in zip(names, oks):
        totals[name] += ok
    scans = [statistics.median(e["velmora"]["scan"]) for e in entries if e["velmora"]["scan"]]
    print(f"{family:<10} {n:>6}  " + "".join(f"{ok:>9} ({100.0 * ok / n:5.1f}%)" for ok in oks) +
          f"   {statistics.median(scans):9.2f}")
print(f"{'all':<10} {len(results):>6}  " + "".join(f"{totals[n]:>18}" for n in names))
print("ScanBarcodes: time inside velmora-cli per image (threshold + zbar), start-up and file decode excluded")

print()
only_zbar = [i for i, e in results.items() if e["zbarimg"]["ok"] and not e["velmora"]["ok"]]
only_ours = [i for i, e in results.items() if e["velmora"]["ok"] and not e["zbarimg"]["ok"]]
print(f"read by zbarimg, not by velmora: {len(only_zbar)}")
for image in only_zbar:
    print("  " + os.path.relpath(image, zxing))
print(f"read by velmora, not by zbarimg: {len(only_ours)}")
for image in only_ours:
    print("  " + os.path.relpath(image, zxing))
if baseline:
    changed = [i for i, e in results.items() if e["velmora"]["ok"] != e["baseline"]["ok"]]
    print(f"read by one of velmora and baseline only: {len(changed)}")
    for image in changed:
        print("  " + os.path.relpath(image, zxing))

per_set(set_rounds)
PY
