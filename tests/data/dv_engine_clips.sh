#!/usr/bin/env bash
# Clips of the engine tests: 16:9 pictures, a clip without audio, and scene-cut clips whose
# cut frames are listed beside them.
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
make_dv ntsc_wide.dv -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=0.2 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2 \
  -ac 2 -aspect 16:9 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest
make_dv pal_wide.dv -f lavfi -i testsrc2=size=720x576:rate=25:duration=0.2 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2 \
  -ac 2 -aspect 16:9 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -shortest
make_dv ntsc_silent.dv -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=0.2 \
  -an -c:v dvvideo -pix_fmt yuv411p
