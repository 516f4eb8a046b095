#!/usr/bin/env bash
# Installs every Debian package Velmora needs to build, test and run, and
# the extra packages named on the command line (the packaging scripts add
# their tools this way).
# Idempotent: packages already present are skipped, so a second run costs
# a dpkg query and nothing else.
#   scripts/install-deps.sh [EXTRA_PACKAGE...]
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # imaging and documents
  libopencv-dev libjpeg62-turbo-dev libturbojpeg0-dev libtiff-dev libpng-dev libhpdf-dev
  libzbar-dev libfreetype-dev libfontconfig-dev libqrencode-dev
  # camera, recording, sound
  libv4l-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libasound2-dev libudev-dev
  # the desktop station
  qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-svg-dev qt6-translations-l10n
  # a real X server for the station's smoke test and screenshot
  xvfb xauth xdotool imagemagick dbus-daemon
  # fonts: "Arial" stand-in and CJK faces for watermarks and OCR training;
  # DejaVu and Liberation for the Latin OCR template too
  fonts-liberation fonts-dejavu-core fonts-noto-cjk fonts-wqy-zenhei fonts-wqy-microhei
  fonts-arphic-uming fonts-arphic-ukai
  # Chinese word frequencies the OCR language model is built from
  python3-jieba
  # real readers and writers the tests check our files with
  libjpeg-turbo-progs libtiff-tools poppler-utils qpdf zbar-tools qrencode
  ffmpeg
  # checks of the shipped desktop entry, AppStream metainfo and manual page
  desktop-file-utils appstream groff-base
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
