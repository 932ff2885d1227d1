#!/usr/bin/env bash
# Clips of the wider members of the DV family, made with ffmpeg's encoder: 50 Mb/s 4:2:2 at
# 525/60 and 625/50 (two DIF channels, a channel pair of audio in each, the two pairs
# different tones). The 625/50 clip is 16:9.
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
family_clip() {
  tones_clip "$@" 440 1250
}
tones_clip() {
  local name=$1 size=$2 rate=$3 seconds=$4; shift 4
  local tones=("${@: -2}")
  set -- "${@:1:$#-2}"
  make_dv "$name" -f lavfi -i "testsrc2=s=$size:r=$rate:d=$seconds" \
    -f lavfi -i "sine=frequency=${tones[0]}:sample_rate=48000:duration=$seconds" \
    -f lavfi -i "sine=frequency=${tones[1]}:sample_rate=48000:duration=$seconds" \
    -map 0 -map 1 -map 2 -ac 2 -c:v dvvideo -pix_fmt yuv422p -c:a pcm_s16le "$@"
}
# Two shots joined by a hard cut at frame 4, eight frames: NAME SIZE RATE.
cut_clip() {
  make_dv "$1" -f lavfi -i "testsrc2=s=$2:r=$3" -f lavfi -i "smptebars=s=$2:r=$3" \
    -filter_complex "[0:v]trim=end_frame=4[a];[1:v]trim=end_frame=4,setpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=1:a=0[v]" \
    -map '[v]' -an -c:v dvvideo -pix_fmt yuv422p
}
family_clip dv50_525_audio.dv 720x480 30000/1001 0.2
family_clip dv50_625_audio.dv 720x576 25 0.24 -aspect 16:9
# A hard cut, for scene detection on 4:2:2 macroblocks.
cut_clip dv50_525_cut.dv 720x480 30000/1001
# 100 Mb/s 1080-line frames (four DIF channels, a channel pair in each): 1280x1080 stored at
# 60 Hz, 1440x1080 at 50 Hz. ffmpeg writes two pairs at most; the last two DIF channels take
# their audio blocks from a clip with two more tones.
hd_clip() {
  local name=$1; shift
  family_clip "$name" "$@"
  tones_clip "pairs34_$name" "$@" 2500 700
  python3 "$(dirname "$0")/dv_fill_pairs.py" "$out/$name" "$out/pairs34_$name"
}
hd_clip dv100_1080_60.dv 1280x1080 30000/1001 0.067
hd_clip dv100_1080_50.dv 1440x1080 25 0.08
# Ten 1080/50i frames (the clip's two, five times over) for read-ahead to run ahead of the host.
if [ ! -s "$out/dv100_1080_50_ten.dv" ]; then
  for _ in 1 2 3 4 5; do cat "$out/dv100_1080_50.dv"; done > "$out/dv100_1080_50_ten.dv.tmp"
  mv "$out/dv100_1080_50_ten.dv.tmp" "$out/dv100_1080_50_ten.dv"
fi
# Scene detection on 1080-line frames: two shots joined by a hard cut at frame 4 (1280x1080 and
# 1440x1080), and one still picture panned 24 samples a frame (1440x1080), a camera move and no
# cut.
cut_clip dv100_1080_60_cut.dv 1280x1080 30000/1001
cut_clip dv100_1080_50_cut.dv 1440x1080 25
make_dv dv100_1080_50_pan.dv -f lavfi -i "testsrc2=s=1680x1080:r=25" \
  -vf "trim=end_frame=1,loop=loop=7:size=1,setpts=N/25/TB,crop=1440:1080:n*24:0" \
  -an -c:v dvvideo -pix_fmt yuv422p
# The same on 720-line progressive frames (960x720): a hard cut at frame 4 at 60 Hz, and a still
# picture panned 24 samples a frame at 50 Hz, whose frames carry two empty sequences a channel.
cut_clip dv100_720_60_cut.dv 960x720 60000/1001
make_dv dv100_720_50_pan.dv -f lavfi -i "testsrc2=s=1200x720:r=50" \
  -vf "trim=end_frame=1,loop=loop=7:size=1,setpts=N/50/TB,crop=960:720:n*24:0" \
  -an -c:v dvvideo -pix_fmt yuv422p
