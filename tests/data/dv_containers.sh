#!/usr/bin/env bash
# The two basic clips in AVI (type 2: DV video beside a PCM track), QuickTime and Matroska,
# remuxed by ffmpeg without re-encoding: the same DV frames as the raw files.
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
[ -s "$out/ntsc_48k.dv" ] && [ -s "$out/pal_48k.dv" ] ||
  { echo "dv_containers.sh: the basic clips are missing" >&2; exit 1; }
for clip in ntsc_48k pal_48k; do
  for kind in avi mov mkv; do
    name=$clip.$kind
    [ -s "$out/$name" ] && continue
    ff -i "$out/$clip.dv" -c copy -f "$( [ $kind = mkv ] && echo matroska || echo $kind )" \
      "$out/$name.tmp"
    mv "$out/$name.tmp" "$out/$name"
  done
done
