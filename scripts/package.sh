#!/usr/bin/env bash
# Builds a release tree and writes the Debian package velmora_<version>_<arch>.deb.
# Installs what is missing, configures build/package (optimised, hardened
# with Debian's build flags, no tests or benchmarks, OCR template trained),
# builds, runs CPack's DEB generator (Depends from dpkg-shlibdeps plus the
# fonts), then fails when a shipped file still names the source or build
# folder or carries an RPATH. The last line printed is the .deb's path.
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")

# dpkg-dev: dpkg-shlibdeps and dpkg-buildflags; file: CPack picks the ELF
# files to hand to dpkg-shlibdeps with it.
"$root/scripts/install-deps.sh" dpkg-dev file binutils

# Debian's flags: hardening, and -ffile-prefix-map of the folder the flags
# are asked in, so that __FILE__ and debug paths name no absolute folder.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
prefix_map="-ffile-prefix-map=$build=build"
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags $prefix_map"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags $prefix_map"
ldflags=$(dpkg-buildflags --get LDFLAGS)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_TEMPLATE=ON \
  "${launcher[@]}" >/dev/null
nice -n 10 cmake --build "$build"

dist=$build/dist
rm -rf "$dist"
(cd "$build" && cpack -G DEB -B "$dist" >/dev/null)
debs=("$dist"/velmora_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: CPack wrote no single velmora_*.deb into $dist" >&2
  exit 1
fi
deb=${debs[0]}

# What ships must not depend on this machine's folders: no absolute source
# or build path in any file (they would point an installed program back at
# a tree that is not there), and no RPATH or RUNPATH in any ELF file.
contents=$build/deb-contents
rm -rf "$contents"
dpkg-deb -x "$deb" "$contents"
failed=0
for path in "$root" "$build"; do
  status=0
  hits=$(grep -rlF -- "$path" "$contents") || status=$?
  if [ "$status" -eq 0 ]; then
    echo "package.sh: these shipped files name $path:" >&2
    echo "$hits" | sed "s|^$contents||" >&2
    failed=1
  elif [ "$status" -ne 1 ]; then
    echo "package.sh: could not search $contents" >&2
    failed=1
  fi
done
while IFS= read -r -d '' file; do
  # readelf prints nothing for a file that is not ELF.
  if readelf -d "$file" 2>/dev/null | grep -Eq '\((RPATH|RUNPATH)\)'; then
    echo "package.sh: ${file#"$contents"} carries an RPATH or RUNPATH" >&2
    failed=1
  fi
done < <(find "$contents" -type f -print0)
if [ "$failed" -ne 0 ]; then
  exit 1
fi

echo "package.sh: built in $(( $(date +%s) - start )) s; $(du -k "$deb" | cut -f1) KiB," \
  "installed $(dpkg-deb -f "$deb" Installed-Size) KiB" >&2
echo "package.sh: Depends: $(dpkg-deb -f "$deb" Depends)" >&2
echo "$deb"
