#!/usr/bin/env bash
# A tape capture of several recordings (525/60, 48 kHz): each recording restarts the 1600/1602
# pattern of its audio, and the recordings end at every place of the five-frame pattern. The
# tones go on across the breaks in recording order (each recording's tone starts where the one
# before stopped), so that the recorded audio of the whole capture is one unbroken tone pair.
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
name=recordings_48k.dv
[ -s "$out/$name" ] && exit 0
lengths=(11 12 13 14 15 16)
offset=0
parts=()
for n in "${lengths[@]}"; do
  part="$out/$name.part$n"
  # The muxer leaves the last frames of a recording out when its audio runs short: make more
  # frames than needed and keep the first n.
  ff -f lavfi -i testsrc2=size=720x480:rate=30000/1001 \
    -f lavfi -i "aevalsrc=0.25*sin(2*PI*440*(n+$offset)/48000)|0.2*sin(2*PI*620*(n+$offset)/48000):s=48000:d=3" \
    -frames:v $((n + 20)) -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -f dv "$part.tmp" 2>/dev/null || true
  head -c $((n * 120000)) "$part.tmp" > "$part"
  rm -f "$part.tmp"
  [ "$(stat -c %s "$part")" -eq $((n * 120000)) ] || { echo "recording of $n frames not made" >&2; exit 1; }
  parts+=("$part")
  # Frame k of a recording holds 1600 samples when k is a multiple of 5, else 1602.
  offset=$((offset + 1602 * n - 2 * ((n + 4) / 5)))
done
cat "${parts[@]}" > "$out/$name.tmp"
rm -f "${parts[@]}"
mv "$out/$name.tmp" "$out/$name"
