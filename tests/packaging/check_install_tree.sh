#!/usr/bin/env bash
# The install rules: `cmake --install` into a fresh prefix outside the
# build tree gives the layout the programs look for relative to their own
# folder, no installed binary carries an RPATH, and the installed
# velmora-cli finds its data and modules there: a capture from the virtual
# camera (scenes, OEM profile) and a BMP written and read back (codec
# module in lib/velmora).
#   check_install_tree.sh BUILD_DIR TEMPLATE_BUILT(ON|OFF) DESKTOP_BUILT(ON|OFF)
set -euo pipefail
build=$1
template=$2
desktop=$3
prefix=$(mktemp -d /tmp/velmora-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(bin/velmora-cli lib/velmora/velmora_opencv_codecs.so lib/velmora/velmora_ffmpeg.so
          share/velmora/data.dat share/velmora/scenes/page_turned.png
          share/man/man1/velmora-cli.1.gz)
[ "$template" = ON ] && expected+=(share/velmora/OCR_RLDA_LN_Gra.tpl)
[ "$desktop" = ON ] && expected+=(bin/velmora share/applications/org.velmora.Velmora.desktop
                                  share/icons/hicolor/scalable/apps/org.velmora.Velmora.svg
                                  share/metainfo/org.velmora.Velmora.metainfo.xml)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "the install lacks $file"
done
gzip -t "$prefix/share/man/man1/velmora-cli.1.gz" || fail "the manual page is not gzip data"
while IFS= read -r -d '' file; do
  if readelf -d "$file" 2>/dev/null | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "${file#"$prefix/"} carries an RPATH or RUNPATH"
  fi
done < <(find "$prefix" -type f -print0)

cli=$prefix/bin/velmora-cli
out=$prefix/out
unset VELMORA_DATA_DIR
written=$("$cli" capture --virtual-camera --count 1 --config "$prefix/Sys.ini" \
            --set "FILE/FOLDPATH=$out") || fail "installed velmora-cli capture --virtual-camera"
[ -n "$written" ] && [ -f "$(echo "$written" | head -1)" ] || fail "the capture wrote no file"

scene=$prefix/share/velmora/scenes/page_turned.png
written=$("$cli" process --config "$prefix/Sys.ini" --set IMAGE/IMG_FORMAT=1 \
            --set "FILE/FOLDPATH=$out" "$scene") || fail "installed velmora-cli process to BMP"
bmp=$(echo "$written" | grep -i '\.bmp$' | head -1 || true)
if [ -z "$bmp" ] || [ "$(head -c 2 "$bmp")" != BM ]; then
  fail "no BMP written: '$written'"
elif ! "$cli" detect "$bmp" >/dev/null; then  # fails only when it cannot read the picture
  fail "the installed velmora-cli did not read the BMP back through its codec module"
fi
exit "$status"
