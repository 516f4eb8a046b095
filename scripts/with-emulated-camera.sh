#!/usr/bin/env bash
# Runs COMMAND... with the emulated UVC document camera attached: /dev/video0
# and its sysfs entries answer as a USB 2.0 document camera (3C4D:1A2B) does.
#   scripts/with-emulated-camera.sh build/release/src/cli/velmora-cli cameras
# VELMORA_EMULATED_UVC holds its options (see
# tests/support/emulated_uvc/uvc_model.h), e.g. "mjpeg-only,unplug-after=30";
# VELMORA_EMULATED_UVC_SCENE the picture it films. The library comes from
# $VELMORA_EMULATED_UVC_LIBRARY or the first build tree that has it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi
library=${VELMORA_EMULATED_UVC_LIBRARY:-}
if [ -z "$library" ]; then
  for build in "$root"/build/release "$root"/build/asan "$root"/build/*; do
    candidate=$build/tests/support/emulated_uvc/libvelmora_emulated_uvc.so
    if [ -f "$candidate" ]; then
      library=$candidate
      break
    fi
  done
fi
if [ -z "$library" ] || [ ! -f "$library" ]; then
  echo "$0: no emulated camera library; build it with" >&2
  echo "  cmake --build build/release --target velmora_emulated_uvc" >&2
  exit 2
fi
preload=$library
# A program built with a sanitizer needs the sanitizer's runtime loaded first.
program=$(command -v "$1" || echo "$1")
for runtime in libasan libtsan; do
  path=$(ldd "$program" 2>/dev/null | awk -v r="$runtime" 'index($1, r ".so") == 1 { print $3; exit }')
  if [ -n "$path" ]; then preload=$path:$preload; fi
done
export LD_PRELOAD="$preload${LD_PRELOAD:+:$LD_PRELOAD}"
exec "$@"
