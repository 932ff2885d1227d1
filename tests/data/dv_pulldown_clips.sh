#!/usr/bin/env bash
# 24p film telecined 2:3 into bottom-field-first 525/60 DV, for pulldown removal.
#
# The film: 26 frames at 24000/1001, each a smooth stripe pattern at its own angle and period
# with a colour of its own, so that any two film frames (or fields of them) tell apart at once.
# The telecine (pattern 32, bottom field first) gives the cycle
#   source 0: A A   source 1: top B, bottom A   source 2: top C, bottom B   source 3: C C   4: D D
# so film frame B is the top field of source 1 woven with the bottom field of source 2.
#   film24_phase0.dv  the telecined clip from cycle position 0 (repeat pattern 16)
#   film24_phase2.dv  the same without its first two source frames: cycle position 2 (pattern 18);
#                     its film frame k is film frame k + 2
#   film24_ref.dv     the film frames themselves, one progressive DV frame each, the reference
#                     after the same DV round trip (film frame k is DV frame k)
# The same film, 13 frames of it, in the wider 60 Hz systems, 4:2:2: as 50 Mb/s 525/60
# (bottom field first, as above) and as 1080/60i stored 1280x1080, whose top field comes
# first, so that its cycle runs
#   source 0: A A   source 1: top A, bottom B   source 2: top B, bottom C   source 3: C C
# and film frame B is the bottom field of source 1 woven with the top field of source 2:
#   film24_dv50_phase0.dv, film24_dv50_ref.dv     50 Mb/s 525/60 from cycle position 0
#   film24_1080_phase0.dv, film24_1080_ref.dv     1080/60i from cycle position 0
#   film24_1080_phase3.dv the 1080/60i clip without its first three frames: cycle position 3,
#                         its film frame k is film frame k + 2
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
pattern="geq=lum='128+60*sin(2*PI*(X*cos(N*0.7)+Y*sin(N*0.7))/(96+8*mod(N,5)))'"
pattern+=":cb='128+50*cos(N*1.3)':cr='128+50*sin(N*2.1)'"
film() {  # film RATE [SIZE FRAMES]: the film frames at that frame rate
  echo "color=black:size=${2:-720x480}:rate=$1,format=yuv444p,$pattern,trim=end_frame=${3:-26}"
}
tone="sine=frequency=440:sample_rate=48000:duration=2"
telecine="telecine=first_field=bottom:pattern=32,setfield=bff"
make_dv film24_phase0.dv -f lavfi -i "$(film 24000/1001),$telecine" -f lavfi -i "$tone" \
  -ac 2 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest
make_dv film24_phase2.dv -f lavfi -i "$(film 24000/1001),$telecine,trim=start_frame=2,setpts=PTS-STARTPTS" \
  -f lavfi -i "$tone" -ac 2 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest
make_dv film24_ref.dv -f lavfi -i "$(film 30000/1001),setfield=prog" -f lavfi -i "$tone" \
  -ac 2 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest

dv422=(-c:v dvvideo -pix_fmt yuv422p -an)
make_dv film24_dv50_phase0.dv -f lavfi -i "$(film 24000/1001 720x480 13),$telecine" "${dv422[@]}"
make_dv film24_dv50_ref.dv -f lavfi -i "$(film 30000/1001 720x480 13),setfield=prog" "${dv422[@]}"
make_dv film24_1080_phase0.dv -f lavfi \
  -i "$(film 24000/1001 1280x1080 13),telecine=first_field=top:pattern=32,setfield=tff" "${dv422[@]}"
make_dv film24_1080_ref.dv -f lavfi -i "$(film 30000/1001 1280x1080 13),setfield=prog" \
  "${dv422[@]}"
# DV frames stand alone: the later clip is the same frames from the fourth on.
if [ ! -s "$out/film24_1080_phase3.dv" ]; then
  tail -c +$((3 * 480000 + 1)) "$out/film24_1080_phase0.dv" > "$out/film24_1080_phase3.dv.tmp"
  mv "$out/film24_1080_phase3.dv.tmp" "$out/film24_1080_phase3.dv"
fi
