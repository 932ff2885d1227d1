#!/usr/bin/env bash
# The two basic clips: 525/60 and 625/50, 16-bit 48 kHz stereo, moving test pattern and tones.
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
make_dv ntsc_48k.dv -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=1.001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.001 \
  -ac 2 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest
make_dv pal_48k.dv -f lavfi -i testsrc2=size=720x576:rate=25:duration=1 \
  -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1 \
  -ac 2 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -shortest
