#!/usr/bin/env bash
# End-to-end check of a Velmora Debian package on a fresh Debian: makes a
# minimal bookworm root with debootstrap in a temporary folder, installs the
# package there with apt-get (which brings every dependency from Debian's
# mirror), and runs the installed velmora-cli from /usr as an ordinary user:
# --help, process (crop mode 1, JPEG written and readable; BMP through the
# codec module), pdf, tiff and a text stamp (libraries opened on first use),
# ocr (Chinese text), capture and record from the virtual
# camera (scenes found, FFmpeg module loaded). Fails on the first check that
# does not hold. Needs root (debootstrap, chroot, mount) and takes minutes;
# the base system and the downloaded packages are cached under
# build/check-package, so later runs skip debootstrap and most downloads.
#   scripts/check-package.sh DEB
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: scripts/check-package.sh DEB" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package.sh: needs root (debootstrap, chroot, mount)" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "$1")
suite=bookworm
mirror=${VELMORA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=$root/build/check-package
arch=$(dpkg --print-architecture)
base=$cache/$suite-minbase-$arch.tar

# Checks print the fault and leave through the trap.
fail() {
  echo "check-package.sh: FAILED: $*" >&2
  exit 1
}
trap 'echo "check-package.sh: FAILED at line $LINENO" >&2' ERR

# debootstrap makes the base system; djpeg reads the JPEG from outside.
"$root/scripts/install-deps.sh" debootstrap libjpeg-turbo-progs

target=$(mktemp -d /tmp/velmora-check.XXXXXX)
cleanup() {
  if mountpoint -q "$target/proc"; then
    umount "$target/proc" || umount -l "$target/proc"
  fi
  if mountpoint -q "$target/proc"; then
    echo "check-package.sh: $target/proc is still mounted; $target left in place" >&2
    return
  fi
  rm -rf --one-file-system "$target"
}
trap cleanup EXIT

started=$(date +%s)
if [ -f "$base" ]; then
  tar -C "$target" -xpf "$base"
  echo "check-package.sh: base system from $base"
else
  echo "check-package.sh: debootstrap --variant=minbase $suite (cached afterwards in $base)"
  debootstrap --variant=minbase "$suite" "$target" "$mirror" >"$target.debootstrap.log" 2>&1 ||
    { tail -20 "$target.debootstrap.log" >&2; rm -f "$target.debootstrap.log"; fail "debootstrap"; }
  rm -f "$target.debootstrap.log"
  mkdir -p "$cache"
  tar -C "$target" -cf "$base.part" . && mv "$base.part" "$base"
fi

# "/" of the root is mktemp's private folder: open it for the ordinary user.
chmod 0755 "$target"

# A Debian as installed: release, updates and security archives.
security=${mirror%/debian}/debian-security
cat >"$target/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
rm -f "$target/etc/resolv.conf"
cp /etc/resolv.conf "$target/etc/resolv.conf"
mount -t proc proc "$target/proc"

in_root() { chroot "$target" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

# Packages downloaded by an earlier run are offered again; apt checks each
# against the archive's index and fetches what does not match.
archives=$cache/apt-archives
if [ -d "$archives" ]; then
  cp "$archives"/*.deb "$target/var/cache/apt/archives/" 2>/dev/null || true
fi
cp "$deb" "$target/tmp/"
chmod 0644 "$target/tmp/$(basename "$deb")"
in_root sh -c 'apt-get update -qq && cd /tmp &&
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./velmora_*.deb' >"$target/tmp/apt.log" 2>&1 ||
  { tail -30 "$target/tmp/apt.log" >&2; fail "apt-get install ./$(basename "$deb")"; }
installed=$(date +%s)
mkdir -p "$archives"
cp "$target"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null || true
echo "check-package.sh: installed with $(in_root dpkg-query -W -f='${Version}' velmora)" \
  "and $(grep -c '^Setting up' "$target/tmp/apt.log" || true) packages in $((installed - started)) s"

# The programs run as an ordinary user, from /usr, with nothing of this
# machine's source or build folders inside the root.
in_root useradd -m checker
uid=$(in_root id -u checker)
home=/home/checker
as_user() {
  chroot --userspec="$uid:$uid" "$target" env -i HOME=$home PATH=/usr/bin:/bin LANG=C.UTF-8 \
    "$@"
}
for path in "$root" "$(dirname "$deb")"; do
  [ ! -e "$target$path" ] || fail "$path exists inside the root"
done
markers=$(in_root find / -xdev -name VelmoraBuildTree.txt)
[ -z "$markers" ] || fail "a build-tree marker is inside the root: $markers"
[ "$(in_root sh -c 'command -v velmora-cli')" = /usr/bin/velmora-cli ] || fail "velmora-cli is not /usr/bin/velmora-cli"
scene=/usr/share/velmora/scenes/page_turned.png
out=$home/out

as_user velmora-cli --help >"$target/tmp/help.txt" || fail "velmora-cli --help"
grep -q '^usage: velmora-cli' "$target/tmp/help.txt" || fail "velmora-cli --help printed no usage"
echo "check-package.sh: velmora-cli --help: $(grep -c 'velmora-cli ' "$target/tmp/help.txt") lines of usage"

written=$(as_user velmora-cli process --set IMAGE/CUTPAGETYPE=1 --set IMAGE/IMG_FORMAT=2 \
  --set "FILE/FOLDPATH=$out" "$scene") || fail "velmora-cli process (JPEG)"
jpeg=$(echo "$written" | grep -i '\.jpg$' | head -1 || true)
[ -n "$jpeg" ] && [ -f "$target$jpeg" ] || fail "velmora-cli process wrote no JPEG: '$written'"
djpeg -pnm -outfile "$target/tmp/page.pnm" "$target$jpeg" || fail "djpeg cannot read $jpeg"
size=$(head -c 64 "$target/tmp/page.pnm" | sed -n 2p)
[ -n "$size" ] || fail "djpeg read no picture from $jpeg"
echo "check-package.sh: process, crop mode 1: $jpeg ($size, read back by djpeg)"

written=$(as_user velmora-cli process --set IMAGE/CUTPAGETYPE=1 --set IMAGE/IMG_FORMAT=1 \
  --set "FILE/FOLDPATH=$out" "$scene") || fail "velmora-cli process (BMP)"
bmp=$(echo "$written" | grep -i '\.bmp$' | head -1 || true)
[ -n "$bmp" ] && [ "$(head -c 2 "$target$bmp")" = BM ] || fail "no BMP written: '$written'"
# detect fails only when it cannot read the picture.
as_user velmora-cli detect "$bmp" >/dev/null || fail "the BMP did not read back through the codec module"
echo "check-package.sh: BMP written and read back through the codec module"

# libharu, libtiff, FreeType and fontconfig are opened on their first call,
# so only a PDF, a TIF and a stamped page show that the package brings them.
as_user velmora-cli pdf "$out/check.pdf" "$scene" >/dev/null 2>"$target/tmp/pdf.txt" ||
  fail "velmora-cli pdf: $(cat "$target/tmp/pdf.txt")"
[ "$(head -c 5 "$target$out/check.pdf")" = %PDF- ] && tail -c 7 "$target$out/check.pdf" | grep -q '%%EOF' ||
  fail "velmora-cli pdf wrote no whole PDF"
as_user velmora-cli tiff "$out/check.tif" "$scene" >/dev/null 2>"$target/tmp/tif.txt" ||
  fail "velmora-cli tiff: $(cat "$target/tmp/tif.txt")"
case "$(head -c 4 "$target$out/check.tif" | od -An -c | tr -d ' ')" in
  'II*\0' | 'MM\0*') ;;
  *) fail "velmora-cli tiff wrote no TIFF" ;;
esac
plain=$(as_user velmora-cli process --set IMAGE/IMG_FORMAT=3 --set "FILE/FOLDPATH=$out/plain" "$scene") ||
  fail "velmora-cli process (PNG)"
stamped=$(as_user velmora-cli process --set IMAGE/IMG_FORMAT=3 --set "FILE/FOLDPATH=$out/stamped" \
  --set WaterMark/Custom=TRUE --set WaterMark/Name=Velmora "$scene" 2>"$target/tmp/stamp.txt") ||
  fail "velmora-cli process with a text stamp: $(cat "$target/tmp/stamp.txt")"
! cmp -s "$target$plain" "$target$stamped" || fail "the text stamp left the page as it was"
echo "check-package.sh: PDF (libharu), TIF (libtiff) and a text stamp (FreeType, fontconfig) written"

as_user velmora-cli ocr "$scene" >"$target/tmp/ocr.txt" || fail "velmora-cli ocr"
hanzi=$(LC_ALL=C.UTF-8 grep -oP '\p{Han}' "$target/tmp/ocr.txt" | wc -l || true)
[ "$hanzi" -gt 0 ] || fail "velmora-cli ocr gave no Chinese text: $(head -c 200 "$target/tmp/ocr.txt")"
echo "check-package.sh: ocr: $hanzi Chinese characters, first line: $(head -1 "$target/tmp/ocr.txt")"

written=$(as_user velmora-cli capture --virtual-camera --count 1 --set "FILE/FOLDPATH=$out") ||
  fail "velmora-cli capture --virtual-camera --count 1"
[ -n "$written" ] && [ -f "$target$(echo "$written" | head -1)" ] ||
  fail "velmora-cli capture wrote no file: '$written'"
echo "check-package.sh: capture from the virtual camera: $(echo "$written" | head -1)"

written=$(as_user velmora-cli record --virtual-camera --seconds 2 --set "FILE/FOLDPATH=$out" \
  2>"$target/tmp/record.txt") || fail "velmora-cli record: $(cat "$target/tmp/record.txt")"
[ -s "$target$written" ] || fail "velmora-cli record wrote no file: '$written'"
echo "check-package.sh: record through the FFmpeg module: $written, $(tail -1 "$target/tmp/record.txt")"

echo "check-package.sh: passed in $(( $(date +%s) - started )) s"
