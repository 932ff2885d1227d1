#!/usr/bin/env bash
# Clips in AVI (type 2: DV video beside a PCM track), QuickTime and Matroska, remuxed by ffmpeg
# without re-encoding: the same DV frames as the raw files they come from.
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
for name in ntsc_48k.avi ntsc_48k.mov ntsc_48k.mkv pal_48k.avi pal_48k.mov pal_48k.mkv \
  dv50_525_audio.avi dv50_525_audio.mov dv50_625_audio.mov dv50_625_audio.mkv scene_cuts.mkv \
  dv100_1080_60.avi dv100_1080_50.mov; do
  [ -s "$out/$name" ] && continue
  clip=${name%.*}
  kind=${name##*.}
  [ -s "$out/$clip.dv" ] || { echo "dv_wrapped_clips.sh: $clip.dv is missing" >&2; exit 1; }
  format=$kind
  [ "$kind" = mkv ] && format=matroska
  ff -i "$out/$clip.dv" -c copy -f "$format" "$out/$name.tmp"
  mv "$out/$name.tmp" "$out/$name"
done
# A type-2 AVI whose PCM track is not the DV's audio: another tone at 44.1 kHz.
if [ ! -s "$out/ntsc_48k_other_pcm.avi" ]; then
  ff -i "$out/ntsc_48k.dv" -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=1.001 \
    -map 0:v -map 1:a -c:v copy -c:a pcm_s16le -f avi "$out/ntsc_48k_other_pcm.avi.tmp"
  mv "$out/ntsc_48k_other_pcm.avi.tmp" "$out/ntsc_48k_other_pcm.avi"
fi
