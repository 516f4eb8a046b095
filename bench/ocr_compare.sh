#!/usr/bin/env bash
# Character error rate and time per page of velmora-cli ocr beside Tesseract
# (chi_sim), side by side in one run on the same pages.
#
#   bench/ocr_compare.sh [BUILD_DIR] [PAGES_PER_STYLE]
#
# The pages are A4 sheets of printed Chinese prose from Debian's
# fortunes-zh corpus, photographed whole by a simulated document camera in
# its 2592 x 1944 frame, with the desk and things on it around the page
# (tools/ocr_evalset): characters 14 to 24 pixels (em) in the frame, in
# Song (Noto Serif CJK), Hei (Noto Sans CJK) and Kai (AR PL UKai), which the
# template is trained on, and in two faces it never sees: Song "song2"
# (Hanazono Mincho) and Kai "kai2" (LXGW WenKai). Some pages carry a
# printed photo and a ruled border.
#
# With VELMORA_MIXED=1 the pages are form lines instead (tools/ocr_evalset
# --mixed): Chinese field names with invoice and ID numbers, dates, amounts,
# e-mail addresses and English phrases, the Latin text in a Western face
# beside the Chinese one or in the Chinese face's own Latin glyphs. The
# table then also gives "latin": the share of the truth's ASCII letters and
# digits that are not given back as themselves (a wrong letter, a full-width
# form, or lost), from the same alignment as the CER.
#
# Every frame is read four ways:
#   crop1  velmora-cli ocr on the frame, crop mode 1 (the page found and cut
#          out by the capture pipeline)
#   crop0  velmora-cli ocr on the frame, crop mode 0 (the whole frame)
#   cut    velmora-cli ocr on the page cut out along its known corners
#   tess   Tesseract 5 chi_sim on that same cut page (OMP_THREAD_LIMIT=1)
# CER = edit distance over characters, whitespace ignored, / truth length.
# Times are medians per page: wall seconds, and CPU seconds (user + system).
#
# Environment:
#   VELMORA_OCR_SETTINGS  extra lines for the settings file of every velmora
#                         run (for example $'[OCR]\nLanguageModel=FALSE')
#   VELMORA_NO_TESSERACT  1: leave Tesseract out (quick runs while tuning)
#   VELMORA_REUSE_PAGES   1: keep the pages of an earlier run
#   VELMORA_SIZES, VELMORA_FACES  passed to the page maker (--sizes, --faces)
#   VELMORA_WAYS          the velmora ways to run, default "crop1 crop0 cut"
#   VELMORA_MIXED         1: mixed Chinese and Latin form pages (own folder)
#   VELMORA_CLI           another velmora-cli to run (an earlier build, for a
#                         before/after table on the same pages)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
per_style=${2:-2}
mixed=${VELMORA_MIXED:-0}
work=$build/ocr-compare
[ "$mixed" = 1 ] && work=$build/ocr-compare-mixed
corpus=/usr/share/games/fortunes/chinese
ways=${VELMORA_WAYS:-crop1 crop0 cut}
tesseract=1
[ "${VELMORA_NO_TESSERACT:-0}" = 1 ] && tesseract=0

need=()
if [ $tesseract = 1 ]; then
  command -v tesseract >/dev/null || need+=(tesseract-ocr)
  [ -f /usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata ] || need+=(tesseract-ocr-chi-sim)
fi
[ "$mixed" = 1 ] || [ -f "$corpus" ] || need+=(fortunes-zh)
# The two faces the template never sees.
# (Read whole first: with pipefail, grep -q leaving early fails fc-list's
# write and the test, and the fonts were installed again on every run.)
fonts=$(fc-list)
grep -q HanaMinA <<<"$fonts" || need+=(fonts-hanazono)
grep -q LXGWWenKai-Regular <<<"$fonts" || need+=(fonts-lxgw-wenkai)
if [ "$mixed" = 1 ]; then
  grep -q LiberationSerif-Regular <<<"$fonts" || need+=(fonts-liberation2)
  grep -q NimbusRoman-Regular <<<"$fonts" || need+=(fonts-urw-base35)
fi
if [ ${#need[@]} -gt 0 ]; then
  sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if [ -n "${VELMORA_CLI:-}" ]; then
  cmake --build "$build" --target velmora-ocr-evalset >/dev/null
  ocr="$VELMORA_CLI ocr"
else
  cmake --build "$build" --target velmora-ocr-evalset velmora-cli >/dev/null
  ocr="$build/src/cli/velmora-cli ocr"
fi
if [ ! -f "$build/share/velmora/OCR_RLDA_LN_Gra.tpl" ]; then
  echo "ocr_compare: no template in $build/share/velmora (build with VELMORA_BUILD_TEMPLATE=ON)" >&2
  exit 1
fi

mkdir -p "$work"
rm -rf "$work/out"
mkdir -p "$work/out"
for mode in 0 1; do
  printf '[IMAGE]\nCUTPAGETYPE=%s\n%s\n' "$mode" "${VELMORA_OCR_SETTINGS:-}" > "$work/Crop$mode.ini"
done
if [ "${VELMORA_REUSE_PAGES:-0}" != 1 ] || [ ! -f "$work/pages/index.tsv" ]; then
  rm -rf "$work/pages"
  args=(--out "$work/pages" --pages-per-style "$per_style")
  if [ "$mixed" = 1 ]; then args+=(--mixed 1); else args+=(--corpus "$corpus"); fi
  [ -n "${VELMORA_SIZES:-}" ] && args+=(--sizes "$VELMORA_SIZES")
  [ -n "${VELMORA_FACES:-}" ] && args+=(--faces "$VELMORA_FACES")
  "$build/tools/velmora-ocr-evalset" "${args[@]}"
fi

# Wall and CPU seconds (user + system, children included) of one command,
# as "wall<TAB>cpu"; its own output is discarded.
timed() {
  local TIMEFORMAT='%R %U %S' report
  report=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || true
  awk '{printf "%s\t%.3f", $1, $2 + $3}' <<<"$report"
}
has() { [[ " $ways " == *" $1 "* ]]; }
none=$'-\t-'
while IFS=$'\t' read -r name face size seen; do
  frame=$work/pages/$name.jpg
  page=$work/pages/$name.page.png
  t1=$none t0=$none tc=$none tt=$none
  has crop1 && t1=$(timed $ocr --config "$work/Crop1.ini" "$frame" -o "$work/out/$name.crop1.txt")
  has crop0 && t0=$(timed $ocr --config "$work/Crop0.ini" "$frame" -o "$work/out/$name.crop0.txt")
  has cut && tc=$(timed $ocr --config "$work/Crop0.ini" "$page" -o "$work/out/$name.cut.txt")
  if [ $tesseract = 1 ]; then
    tt=$(timed env OMP_THREAD_LIMIT=1 tesseract "$page" "$work/out/$name.tess" -l chi_sim)
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$face" "$size" "$seen" "$t1" "$t0" "$tc" "$tt"
done < "$work/pages/index.tsv" > "$work/times.tsv"

python3 - "$work" <<'PY'
import sys, os, collections, statistics
work = sys.argv[1]
WAYS = ["crop1", "crop0", "cut", "tess"]
def chars(path):
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except FileNotFoundError:
        return None
    return [c for c in text if not c.isspace()]
def latin(c):
    return c.isascii() and c.isalnum()
# The edit distance, and the truth's ASCII letters and digits that the
# alignment does not match to the same character in the output.
def latin_misses(a, b):
    n, m = len(a), len(b)
    d = [list(range(m + 1))] + [[i] + [0] * m for i in range(1, n + 1)]
    for i in range(1, n + 1):
        ai, row, up = a[i - 1], d[i], d[i - 1]
        for j in range(1, m + 1):
            row[j] = min(up[j - 1] + (ai != b[j - 1]), up[j] + 1, row[j - 1] + 1)
    misses, i, j = 0, n, m
    while i > 0:
        if j > 0 and d[i][j] == d[i - 1][j - 1] + (a[i - 1] != b[j - 1]):
            misses += latin(a[i - 1]) and a[i - 1] != b[j - 1]
            i, j = i - 1, j - 1
        elif d[i][j] == d[i - 1][j] + 1:
            misses += latin(a[i - 1])
            i -= 1
        else:
            j -= 1
    return d[n][m], misses
def edits(a, b):
    prev = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        cur = [i] + [0] * len(b)
        ai = a[i - 1]
        for j in range(1, len(b) + 1):
            x = prev[j - 1] + (ai != b[j - 1])
            y = prev[j] + 1
            z = cur[j - 1] + 1
            cur[j] = x if x < y and x < z else (y if y < z else z)
        prev = cur
    return prev[-1]
groups = collections.OrderedDict()
faces = collections.OrderedDict()
MIXED = any(l.startswith("mixed_") for l in open(os.path.join(work, "times.tsv")))
def add(r, truth, name, times):
    r["pages"] += 1
    r["chars"] += len(truth)
    for k, way in enumerate(WAYS):
        wall, cpu = times[2 * k], times[2 * k + 1]
        if wall == "-":
            continue
        got = chars(os.path.join(work, "out", name + "." + way + ".txt")) or []
        if MIXED:
            e, missed = latin_misses(truth, got)
            r["lat"][way] += missed
            r["latran"][way] += sum(latin(c) for c in truth)
        else:
            e = edits(truth, got)
        r["e"][way] += e
        r["ran"][way] += len(truth)
        r["wall"][way].append(float(wall))
        r["cpu"][way].append(float(cpu))
def fresh():
    return {"pages": 0, "chars": 0, "e": collections.Counter(), "ran": collections.Counter(),
            "lat": collections.Counter(), "latran": collections.Counter(),
            "wall": collections.defaultdict(list), "cpu": collections.defaultdict(list)}
total = fresh()
perpage = []
for line in open(os.path.join(work, "times.tsv")):
    f = line.rstrip("\n").split("\t")
    name, face, size, seen = f[:4]
    times = f[4:]
    truth = chars(os.path.join(work, "pages", name + ".txt")) or []
    for r in (groups.setdefault((face, size, seen), fresh()), faces.setdefault((face, seen), fresh()), total):
        add(r, truth, name, times)
def cer(r, way):
    return "%.3f" % (r["e"][way] / r["ran"][way]) if r["ran"][way] else "-"
def latcer(r, way):
    return "%.3f" % (r["lat"][way] / r["latran"][way]) if r["latran"][way] else "-"
def med(r, key, way):
    return "%.2f" % statistics.median(r[key][way]) if r[key][way] else "-"
def ratio(r, key):
    a, b = r[key]["crop1"], r[key]["tess"]
    return "%.2f" % (statistics.median(a) / statistics.median(b)) if a and b else "-"
head = ("%-6s %4s %-6s %5s %6s | %7s %7s %7s %7s | %8s %8s %6s | %8s %8s %6s" %
        ("face", "size", "faces", "pages", "chars", "crop1", "crop0", "cut", "tess",
         "s crop1", "s tess", "ratio", "cpu c1", "cpu tess", "ratio"))
def row(label, size, seen, r):
    print("%-6s %4s %-6s %5d %6d | %7s %7s %7s %7s | %8s %8s %6s | %8s %8s %6s" % (
        label, size, seen, r["pages"], r["chars"], cer(r, "crop1"), cer(r, "crop0"), cer(r, "cut"),
        cer(r, "tess"), med(r, "wall", "crop1"), med(r, "wall", "tess"), ratio(r, "wall"),
        med(r, "cpu", "crop1"), med(r, "cpu", "tess"), ratio(r, "cpu")))
print("CER by face and size")
print(head)
for (face, size, seen), r in groups.items():
    row(face, size, seen, r)
print()
print("CER by face")
print(head)
for (face, seen), r in faces.items():
    row(face, "all", seen, r)
row("all", "", "", total)
if MIXED:
    print()
    print("Latin letters and digits wrong or lost (share of the truth's ASCII letters and digits)")
    print("%-6s %-6s %6s | %7s %7s %7s %7s" % ("face", "faces", "latin", "crop1", "crop0", "cut", "tess"))
    for (face, seen), r in list(faces.items()) + [(("all", ""), total)]:
        print("%-6s %-6s %6d | %7s %7s %7s %7s" % (face, seen, max(r["latran"].values(), default=0),
              latcer(r, "crop1"), latcer(r, "crop0"), latcer(r, "cut"), latcer(r, "tess")))
print("crop1/crop0: velmora-cli ocr on the camera frame with crop mode 1 / 0; cut: velmora-cli")
print("on the page cut along its known corners; tess: Tesseract 5 chi_sim on that cut page.")
print("size: character size (em) in pixels in the 2592 x 1944 frame. faces: seen = among the")
print("template trainer's faces, unseen = never rendered in training. Times: median wall and")
print("CPU (user + system) seconds per page; ratio = velmora crop1 / Tesseract.")
PY
