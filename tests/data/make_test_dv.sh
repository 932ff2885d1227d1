#!/usr/bin/env bash
# Makes the DV files the tests use, with ffmpeg, into the folder given (default: testdata/).
# Files already there are kept, so a build tree makes them once.
set -euo pipefail
out=${1:-testdata}
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
make() {  # make NAME ARGS...: runs ffmpeg into NAME.tmp, then renames (no half-made files)
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  ff "$@" -f dv "$out/$name.tmp"
  mv "$out/$name.tmp" "$out/$name"
}

# 525/60, 16-bit 48 kHz stereo, 30 frames of moving test pattern with a sine tone.
make ntsc_48k.dv -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=1.001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.001 \
  -ac 2 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest
# 625/50, 16-bit 48 kHz stereo, 25 frames.
make pal_48k.dv -f lavfi -i testsrc2=size=720x576:rate=25:duration=1 \
  -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1 \
  -ac 2 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -shortest
echo "test data ready in $out"
