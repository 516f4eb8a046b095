#!/usr/bin/env bash
# Character error rate and time per page of velmora-cli ocr beside Tesseract
# (chi_sim), side by side in one run on the same pages.
#
#   bench/ocr_compare.sh [BUILD_DIR] [PAGES_PER_STYLE]
#
# The pages are printed Chinese prose from Debian's fortunes-zh corpus, set
# in Song (Noto Serif CJK), Hei (Noto Sans CJK) and Kai (AR PL UKai) at two
# sizes and photographed by a simulated document camera (tools/ocr_evalset).
# Both recognisers get the same page, cut out of the photo along its known
# corners; velmora-cli also reads the whole photo through the capture
# pipeline's page detection ("frame" columns) when its crop is available.
# CER = edit distance over characters, whitespace ignored, / truth length.
#
# VELMORA_OCR can name another command taking "IMAGE -o OUT" (for example a
# build of the recogniser alone) when velmora-cli is not built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
per_style=${2:-2}
work=$build/ocr-compare
corpus=/usr/share/games/fortunes/chinese

need=()
command -v tesseract >/dev/null || need+=(tesseract-ocr)
[ -f /usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata ] || need+=(tesseract-ocr-chi-sim)
[ -f "$corpus" ] || need+=(fortunes-zh)
if [ ${#need[@]} -gt 0 ]; then
  sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake --build "$build" --target velmora-ocr-evalset >/dev/null
ocr=${VELMORA_OCR:-$build/src/cli/velmora-cli ocr}
if [ -z "${VELMORA_OCR:-}" ]; then
  cmake --build "$build" --target velmora-cli >/dev/null
  if [ ! -f "$build/share/velmora/OCR_RLDA_LN_Gra.tpl" ]; then
    echo "ocr_compare: no template in $build/share/velmora (build with VELMORA_BUILD_TEMPLATE=ON)" >&2
    exit 1
  fi
fi

rm -rf "$work"
mkdir -p "$work/out"
# The recognition command crops the way the capture settings say: the cut
# pages are read as they are, the frames with the deskew crop.
printf '[IMAGE]\nCUTPAGETYPE=0\n' > "$work/Page.ini"
printf '[IMAGE]\nCUTPAGETYPE=1\n' > "$work/Frame.ini"
ocr_page=$ocr
ocr_frame=$ocr
if [ -z "${VELMORA_OCR:-}" ]; then
  ocr_page="$ocr --config $work/Page.ini"
  ocr_frame="$ocr --config $work/Frame.ini"
fi
"$build/tools/velmora-ocr-evalset" --corpus "$corpus" --out "$work/pages" --pages-per-style "$per_style"

# Wall and CPU seconds (user + system, children included) of one command,
# as "wall<TAB>cpu"; its own output is discarded.
timed() {
  local TIMEFORMAT='%R %U %S' report
  report=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || true
  awk '{printf "%s\t%.3f", $1, $2 + $3}' <<<"$report"
}
while IFS=$'\t' read -r name face size; do
  page=$work/pages/$name.page.png
  tv=$(timed $ocr_page "$page" -o "$work/out/$name.velmora.txt")
  [ -f "$work/out/$name.velmora.txt" ] || : > "$work/out/$name.velmora.txt"
  tt=$(timed env OMP_THREAD_LIMIT=1 tesseract "$page" "$work/out/$name.tess" -l chi_sim)
  [ -f "$work/out/$name.tess.txt" ] || : > "$work/out/$name.tess.txt"
  tf=$'-\t-'
  if [ -z "${VELMORA_OCR:-}" ]; then
    tf=$(timed $ocr_frame "$work/pages/$name.jpg" -o "$work/out/$name.frame.txt")
  fi
  [ -f "$work/out/$name.frame.txt" ] || : > "$work/out/$name.frame.txt"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$face" "$size" "$tv" "$tt" "$tf"
done < "$work/pages/index.tsv" > "$work/times.tsv"

python3 - "$work" <<'PY'
import sys, os, collections
work = sys.argv[1]
def chars(path):
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except FileNotFoundError:
        return []
    return [c for c in text if not c.isspace()]
def edits(a, b):
    prev = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        cur = [i] + [0] * len(b)
        for j in range(1, len(b) + 1):
            cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1]))
        prev = cur
    return prev[-1]
rows = collections.OrderedDict()
for line in open(os.path.join(work, "times.tsv")):
    name, face, size, tv, cv, tt, ct, tf, cf = line.rstrip("\n").split("\t")
    truth = chars(os.path.join(work, "pages", name + ".txt"))
    r = rows.setdefault((face, size), dict(pages=0, chars=0, ev=0, et=0, ef=0, tv=0.0, tt=0.0, tf=0.0, cv=0.0, ct=0.0, frame=tf != "-"))
    r["pages"] += 1
    r["chars"] += len(truth)
    r["ev"] += edits(truth, chars(os.path.join(work, "out", name + ".velmora.txt")))
    r["et"] += edits(truth, chars(os.path.join(work, "out", name + ".tess.txt")))
    if r["frame"]:
        r["ef"] += edits(truth, chars(os.path.join(work, "out", name + ".frame.txt")))
        r["tf"] += float(tf)
    r["tv"] += float(tv)
    r["tt"] += float(tt)
    r["cv"] += float(cv)
    r["ct"] += float(ct)
print("%-5s %4s %5s %6s | %8s %8s %8s | %9s %9s %9s %7s | %9s %9s %7s" % ("face", "size", "pages",
      "chars", "CER vel", "CER tess", "CER frm", "s/pg vel", "s/pg tess", "s/pg frm", "t ratio",
      "cpu vel", "cpu tess", "c ratio"))
tot = collections.Counter()
for (face, size), r in rows.items():
    p = r["pages"]
    frame_cer = "%.3f" % (r["ef"] / r["chars"]) if r["frame"] else "-"
    frame_t = "%.2f" % (r["tf"] / p) if r["frame"] else "-"
    print("%-5s %4s %5d %6d | %8.3f %8.3f %8s | %9.2f %9.2f %9s %7.2f | %9.2f %9.2f %7.2f" % (face,
          size, p, r["chars"], r["ev"] / r["chars"], r["et"] / r["chars"], frame_cer, r["tv"] / p,
          r["tt"] / p, frame_t, r["tv"] / r["tt"] if r["tt"] else 0, r["cv"] / p, r["ct"] / p,
          r["cv"] / r["ct"] if r["ct"] else 0))
    for k in ("pages", "chars", "ev", "et", "tv", "tt", "cv", "ct"):
        tot[k] += r[k]
print("%-10s %5d %6d | %8.3f %8.3f %8s | %9.2f %9.2f %9s %7.2f | %9.2f %9.2f %7.2f" % ("all",
      tot["pages"], tot["chars"], tot["ev"] / tot["chars"], tot["et"] / tot["chars"], "",
      tot["tv"] / tot["pages"], tot["tt"] / tot["pages"], "", tot["tv"] / tot["tt"] if tot["tt"] else 0,
      tot["cv"] / tot["pages"], tot["ct"] / tot["pages"], tot["cv"] / tot["ct"] if tot["ct"] else 0))
print("s/pg = wall seconds per page; cpu = user + system seconds per page (velmora reads text")
print("regions on every core; tesseract runs with OMP_THREAD_LIMIT=1)")
print("size = character height in pixels on the 1240 x 1754 page before the photo (~0.8x in the frame)")
PY
