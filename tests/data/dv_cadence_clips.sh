#!/usr/bin/env bash
# Clips for finding the 2:3 cadence, and for serving a file whose cadence changes.
#
# The film is the same stripe film as dv_pulldown_clips.sh (26 frames, each at its own angle,
# period and colour). Telecined with pattern 23, bottom field first, the clip runs
#   source 0: A A   1: B B   2: top C, bottom B   3: top D, bottom C   4: D D   5: E E ...
# so source 0 stands at cycle position 4, and dropping its first k source frames moves the
# start to cycle position (4 + k) mod 5:
#   cadence_phaseP.dv   the telecined film from cycle position P (0 to 4)
# Material that carries no cadence, and film that makes finding it harder:
#   video60i.dv         true interlaced video: every field a moment of its own, moving
#   video30p.dv         progressive 30p: both fields of a frame one moment, every frame new
#   film_static.dv      telecined film (cycle position 1) whose pictures stand still for film
#                       frames 8 to 27, then move again
#   film_noisy_fade.dv  telecined film (cycle position 3) fading to black over its second half,
#                       with noise added after the telecine (a noisy capture: repeated fields
#                       no longer repeat exactly)
#   film_noisy_slowN.dv ffmpeg's slowly moving test picture telecined (cycle position 2), with
#                       temporal noise of strength N (8, 12) after the telecine: the repeats
#                       differ by the noise alone, hardly less than the fields that move
# A file of three recordings, as a tape holds them (three_part_1_video.dv, _2_filmA.dv and
# _3_filmB.dv, their DV frames one after the other):
#   three_part.dv       45 frames of 60i video, then film A (40 film frames) from cycle
#                       position 3, then film B (40 film frames, other pictures) whose cycle
#                       restarts at position 1
#   three_part_filmA_ref.dv, three_part_filmB_ref.dv   films A and B, one progressive DV frame
#                       per film frame (the references after the same DV round trip)
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
# stripes N SPEED OFFSET: the stripe film, frame number expression N
stripes() {
  echo "geq=lum='128+60*sin(2*PI*(X*cos(($1)*$2+$3)+Y*sin(($1)*$2+$3))/(96+8*mod($1,5)))'"\
":cb='128+50*cos(($1)*1.3+$3)':cr='128+50*sin(($1)*2.1+$3)'"
}
film() {  # film RATE FRAMES N SPEED OFFSET
  echo "color=black:size=720x480:rate=$1,format=yuv444p,$(stripes "$3" "$4" "$5"),trim=end_frame=$2"
}
tone="sine=frequency=440:sample_rate=48000:duration=4"
audio=(-f lavfi -i "$tone" -ac 2 -c:a pcm_s16le -shortest)
dv=(-c:v dvvideo -pix_fmt yuv411p)
tc23="telecine=first_field=bottom:pattern=23,setfield=bff"
shift_by() { echo "select='gte(n\,$1)',setpts=PTS-STARTPTS"; }

# Films A and B are made once as lossless masters at 24000/1001 (the pictures cost the most to
# make) and removed again at the end; every clip of them is cut from its master.
masters=()
master() {  # master NAME SPEED OFFSET: 41 film frames, made when a clip still needs them
  local file="$out/cadence_master_$1.nut"
  if [ ! -s "$file" ]; then
    ff -f lavfi -i "$(film 24000/1001 41 N "$2" "$3")" -c:v ffv1 "$file.tmp.nut"
    mv "$file.tmp.nut" "$file"
  fi
  masters+=("$file")
}
from_master() {  # from_master NAME FILTERS...: make_dv arguments for a clip of that master
  echo "$out/cadence_master_$1.nut"
}
as_30p="setpts=N/(30000/1001)/TB,setfield=prog"
need() { for name in "$@"; do [ -s "$out/$name" ] || return 0; done; return 1; }

if need cadence_phase0.dv cadence_phase1.dv cadence_phase2.dv cadence_phase3.dv \
     cadence_phase4.dv film_noisy_fade.dv three_part_2_filmA.dv three_part_filmA_ref.dv; then
  master A 0.7 0
fi
if need three_part_3_filmB.dv three_part_filmB_ref.dv; then master B 0.53 1.1; fi
A=$(from_master A)
B=$(from_master B)

for phase in 0 1 2 3 4; do
  k=$(( (phase + 1) % 5 ))
  make_dv "cadence_phase$phase.dv" -i "$A" "${audio[@]}" \
    -vf "trim=end_frame=26,$tc23,$(shift_by $k)" -r 30000/1001 "${dv[@]}"
done

# 60i: the stripes move every field; interlace weaves two progressive 59.94 pictures a frame.
interlaced="interlace=scan=bff:lowpass=0,setfield=bff"
make_dv video60i.dv -f lavfi -i "$(film 60000/1001 80 N 0.11 0.4),$interlaced" \
  "${audio[@]}" "${dv[@]}"
make_dv video30p.dv -f lavfi -i "$(film 30000/1001 40 N 0.35 0.4),setfield=prog" \
  "${audio[@]}" "${dv[@]}"
# Still from film frame 8 to 27: the picture of frame 8 held.
make_dv film_static.dv -f lavfi \
  -i "$(film 24000/1001 40 '(N-clip(N-8,0,20))' 0.7 0),$tc23,$(shift_by 2)" "${audio[@]}" "${dv[@]}"
make_dv film_noisy_fade.dv -i "$A" "${audio[@]}" \
  -vf "trim=end_frame=32,fade=t=out:st=0.65:d=0.67,$tc23,$(shift_by 4),noise=alls=14:allf=t" \
  -r 30000/1001 "${dv[@]}"
for strength in 8 12; do
  make_dv "film_noisy_slow$strength.dv" -f lavfi \
    -i "testsrc=size=720x480:rate=24000/1001,trim=end_frame=44" "${audio[@]}" \
    -vf "$tc23,$(shift_by 3),noise=alls=$strength:allf=t" -r 30000/1001 "${dv[@]}"
done

# The three recordings, each made on its own and cut to whole DV frames, then joined.
make_dv three_part_1_video.dv -f lavfi \
  -i "testsrc2=size=720x480:rate=60000/1001,format=yuv444p,trim=end_frame=90,$interlaced" \
  "${audio[@]}" "${dv[@]}"
make_dv three_part_2_filmA.dv -i "$A" "${audio[@]}" -vf "$tc23,$(shift_by 4)" -r 30000/1001 \
  "${dv[@]}"
make_dv three_part_3_filmB.dv -i "$B" "${audio[@]}" -vf "$tc23,$(shift_by 2)" -r 30000/1001 \
  "${dv[@]}"
make_dv three_part_filmA_ref.dv -i "$A" "${audio[@]}" -vf "$as_30p" -r 30000/1001 "${dv[@]}"
make_dv three_part_filmB_ref.dv -i "$B" "${audio[@]}" -vf "$as_30p" -r 30000/1001 "${dv[@]}"
if [ ! -s "$out/three_part.dv" ]; then
  cat "$out/three_part_1_video.dv" "$out/three_part_2_filmA.dv" "$out/three_part_3_filmB.dv" \
    > "$out/three_part.dv.tmp"
  mv "$out/three_part.dv.tmp" "$out/three_part.dv"
fi
rm -f "${masters[@]}"
