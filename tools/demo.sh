#!/usr/bin/env bash
# The main job: runs the tavdv host on FILE, or, when none is given, on a demonstration clip
# that it makes with ffmpeg (tests/data/dv_demo_clip.sh: four shots with audio, the last one
# 24p film telecined 2:3). It runs info, scenes with a contact sheet, one frame and the audio,
# and leaves what they write in build/demo/, beside the files the README's examples name
# (tests/data/readme_files.sh: tape.dv, a capture of three recordings in three passes, ...).
#   tools/demo.sh [FILE]     (./ci.sh demo [FILE] builds first, then calls this)
set -euo pipefail
file=${1:-}
if [ -n "$file" ] && [ "${file#/}" = "$file" ]; then file=$PWD/$file; fi
cd "$(dirname "$0")/.."
tool=${TAVDV_TOOL:-build/bin/tavdv}
out=build/demo
mkdir -p "$out"
[ -x "$tool" ] || { echo "demo: $tool is missing; build first (./ci.sh build)" >&2; exit 1; }

if [ -z "$file" ]; then
  echo "making a sample DV clip with ffmpeg: $out/demo_clip.dv"
  bash tests/data/dv_demo_clip.sh "$out"
  file=$out/demo_clip.dv
  echo "making the files the README's examples name: $out/tape.dv, capture.dv, ..."
  bash tests/data/readme_files.sh "$out"
fi

run() {
  echo
  echo "\$ tavdv $*"
  "$tool" "$@"
}

run info "$file"
frames=$("$tool" info "$file" --json | sed -n 's/^  "frames": \([0-9]*\),$/\1/p')
run scenes "$file" --sheet "$out/scenes.png" -y
run frame "$file" $((frames / 2)) -y -o "$out/frame_%05d.png"
if [ "$file" = "$out/demo_clip.dv" ]; then
  # The clip's 24p part starts at cycle position 0 (frame 150): film frame 125 is a whole
  # film frame, put back together from the fields of two video frames.
  run info "$file" --pulldown 16
  run frame "$file" 125 --pulldown 16 -y -o "$out/film_%05d.png"
fi
run audio "$file" -y -o "$out/audio.wav"
echo
echo "demo done: outputs in $out/"
if [ -s "$out/capture.dv" ]; then
  echo "the README's examples run there: cd $out && PATH=\$PWD/../bin:\$PATH, then tavdv ..."
fi
