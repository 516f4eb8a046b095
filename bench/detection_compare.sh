#!/usr/bin/env bash
# The page detector on drawn desk scenes, the edge-density rules alone
# beside the rules with the refinement, in one run: mean IoU of the found
# page with the true page per kind of scene (pages well inside, corners cut
# off by the frame, pages filling it, cluttered desks, hand-held photos),
# the share found with IoU > 0.9, pages found and smart-shooting shots on
# bare desks with small objects, and the time per 2592 x 1944 frame on one
# core (median over the scenes of each scene's median; the two detectors
# take turns frame by frame, so both see the same load).
#
#   bench/detection_compare.sh [BUILD_DIR] [SCENE_DIR] [PER_CATEGORY] [REPEAT]
#
# BUILD_DIR defaults to build/release (the tool is built there when
# missing); SCENE_DIR to BUILD_DIR/detection-scenes, where the scenes are
# drawn once (about a second each) and read back by later runs;
# PER_CATEGORY (default 10) scenes of each kind; REPEAT (default 5) timed
# runs of each detector per scene.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
scenes=${2:-$build/detection-scenes}
per=${3:-10}
repeat=${4:-5}
tool=$build/tools/velmora-detection-eval
if [ ! -x "$tool" ]; then
  cmake --build "$build" --target velmora-detection-eval >/dev/null
fi
OPENCV_FOR_THREADS_NUM=1 "$tool" --per-category "$per" --repeat "$repeat" "$scenes"
