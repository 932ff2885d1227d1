#!/usr/bin/env bash
# The files the README's examples name, made with ffmpeg into DIR (kept when already there):
#   tape.dv                  the demonstration clip (dv_demo_clip.sh): four shots, a 24p part
#   capture.dv               a tape capture of three recordings (each with its own timecode
#                            and recording date), damaged in three frames; frame 70 also in
#                            the passes below, in the same blocks
#   capture_2.dv, _3.dv      two more passes of the same tape, each damaged in frames of its own
#   capture.avi              capture.dv in an AVI (type 2: the DV stream and its PCM track)
#   tapes/                   a folder of captures (two) to catalogue
# Usage: readme_files.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
source "$here/dv_common.sh"
bash "$here/dv_demo_clip.sh" "$dir"
[ -s "$dir/tape.dv" ] || cp "$dir/demo_clip.dv" "$dir/tape.dv"
[ -s "$dir/capture_3.dv" ] && [ -s "$dir/capture.avi" ] && [ -d "$dir/tapes" ] && exit 0

work=$(mktemp -d "$dir/.readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Three recordings of 40 frames: another picture, timecode and recording date each.
sources=("testsrc2=size=720x480:rate=30000/1001"
         "smptebars=size=720x480:rate=30000/1001"
         "mandelbrot=size=720x480:rate=30000/1001:maxiter=60")
timecodes=("00:00:00;00" "00:12:40;00" "00:31:05;00")
dates=("2004-07-15T10:30:00" "2004-07-15T14:02:13" "2004-07-16T09:05:40")
for i in 0 1 2; do
  # The muxer leaves the last frames out when their audio runs short: more frames than kept.
  ff -f lavfi -i "${sources[$i]}" \
    -f lavfi -i "sine=frequency=$((440 + 110 * i)):sample_rate=48000,aformat=channel_layouts=stereo" \
    -frames:v 60 -pix_fmt yuv411p -c:v dvvideo -c:a pcm_s16le \
    -timecode "${timecodes[$i]}" -metadata creation_time="${dates[$i]}" -f dv "$work/long$i.dv" \
    2>/dev/null || true
  head -c $((40 * 120000)) "$work/long$i.dv" > "$work/rec$i.dv"
  [ "$(stat -c %s "$work/rec$i.dv")" -eq $((40 * 120000)) ] || { echo "recording $i not made" >&2; exit 1; }
done
cat "$work/rec0.dv" "$work/rec1.dv" "$work/rec2.dv" > "$work/clean.dv"
damage() { python3 "$here/dv_damage.py" sta "$1" "$2" --frames "$3" --seed "$4"; }
damage "$work/clean.dv" "$work/worn.dv" 70 7
damage "$work/worn.dv" "$work/capture.dv" 12,55,101 1
damage "$work/worn.dv" "$work/capture_2.dv" 30,88 2
damage "$work/worn.dv" "$work/capture_3.dv" 5,64,110 3
ff -i "$work/capture.dv" -c copy -f avi "$work/capture.avi"
mkdir -p "$work/tapes"
cp "$work/capture.dv" "$work/tapes/tape_a.dv"
cp "$work/capture_2.dv" "$work/tapes/tape_b.dv"
rm -rf "$dir/tapes"
mv "$work/tapes" "$dir/tapes"
for name in capture.dv capture_2.dv capture_3.dv capture.avi; do mv "$work/$name" "$dir/$name"; done
