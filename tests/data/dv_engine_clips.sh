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

# Scene-cut clips: shots of different lavfi sources, each with motion, zoom or noise of its
# own, joined with hard cuts. NAME.txt lists the first frame of every shot after the first.
# scene_clip NAME WIDTH HEIGHT RATE SAR PIXFMT FRAMES...  (frames per shot, one per source)
scene_clip() {
  local name=$1 w=$2 h=$3 r=$4 sar=$5 pix=$6; shift 6
  [ -s "$out/$name.dv" ] && [ -s "$out/$name.txt" ] && return 0
  local sources=(
    "testsrc2=s=${w}x${h}:r=$r"
    "mandelbrot=s=${w}x${h}:r=$r:start_scale=2:end_scale=0.05:maxiter=200"
    "cellauto=s=${w}x${h}:r=$r:rule=110:random_fill_ratio=0.5,noise=alls=20:allf=t"
    "life=s=${w}x${h}:r=$r:mold=10:ratio=0.3:death_color=#C83232:life_color=#00ff00,noise=alls=15:allf=t"
    "gradients=s=${w}x${h}:r=$r:speed=0.05:c0=0x2040c0:c1=0xe0c020:c2=0x10a030:nb_colors=3"
    "nullsrc=s=${w}x${h}:r=$r,geq=lum='128+70*sin(X/23+T*3)*cos(Y/17-T*2)':cb='128+40*sin(T+X/50)':cr='128+40*cos(T*2+Y/40)',noise=alls=25:allf=t"
    "smptebars=s=${w}x${h}:r=$r,zoompan=z='1+0.02*on':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=${w}x${h}:fps=$r"
    "colorspectrum=s=$((w * 2))x${h}:r=$r:type=all,crop=${w}:${h}:x='n*8':y=0,noise=alls=20:allf=t"
  )
  local inputs=() graph="" labels="" cut=0 i=0 cuts=""
  for frames in "$@"; do
    inputs+=(-f lavfi -i "${sources[$i]}")
    graph+="[$i:v]trim=end_frame=$frames,setpts=PTS-STARTPTS,format=$pix,setsar=$sar[s$i];"
    labels+="[s$i]"
    [ "$i" -gt 0 ] && cuts+="$cut"$'\n'
    cut=$((cut + frames))
    i=$((i + 1))
  done
  graph+="${labels}concat=n=$i:v=1:a=0[v]"
  ff "${inputs[@]}" -filter_complex "$graph" -map '[v]' -r "$r" -c:v dvvideo -f dv "$out/$name.dv.tmp"
  printf '%s' "$cuts" > "$out/$name.txt"
  mv "$out/$name.dv.tmp" "$out/$name.dv"
}
scene_clip scene_cuts 720 480 30000/1001 8/9 yuv411p 45 40 40 40 40 45 40 40
scene_clip scene_cuts_pal 720 576 25 16/15 yuv420p 30 25 25 25 25 30 25 25

# 50 and 100 Mb/s frames (DVCPRO50 525 and 625, DVCPRO HD 720p at 60 and 50 Hz).
make_dv dv50_525.dv -f lavfi -i testsrc2=s=720x480:r=30000/1001:d=0.067 -an \
  -c:v dvvideo -pix_fmt yuv422p
make_dv dv50_625.dv -f lavfi -i testsrc2=s=720x576:r=25:d=0.08 -an -c:v dvvideo -pix_fmt yuv422p
make_dv dv100_720p.dv -f lavfi -i testsrc2=s=960x720:r=60000/1001:d=0.034 -an \
  -c:v dvvideo -pix_fmt yuv422p
make_dv dv100_720p50.dv -f lavfi -i testsrc2=s=960x720:r=50:d=0.04 -an -c:v dvvideo \
  -pix_fmt yuv422p
