#!/usr/bin/env bash
# The demonstration clip: 525/60 DV with 48 kHz stereo audio, four shots and a 24p part.
#   demo_clip.dv  frames   0- 59  test pattern          tone 440 Hz
#                 frames  60-104  Mandelbrot zoom        tone 660 Hz
#                 frames 105-149  colour bars, zooming   tone 880 Hz
#                 frames 150-     24p film telecined 2:3 (cycle position 0 at frame 150, so the
#                                 repeat pattern 16 finds its film frames from film frame 120)
#                                 tone 550 Hz
# Usage: dv_demo_clip.sh DIR (writes DIR/demo_clip.dv, kept when it is already there).
set -euo pipefail
source "$(dirname "$0")/dv_common.sh"
mkdir -p "$out"
size=720x480
rate=30000/1001
film_frames=32
shot() { echo "$1,format=yuv411p,setsar=8/9,trim=end_frame=$2,setpts=PTS-STARTPTS"; }
stripes="color=black:size=$size:rate=24000/1001,format=yuv444p"
stripes+=",geq=lum='128+70*sin(2*PI*(X*cos(N*0.2)+Y*sin(N*0.2))/(80+N))'"
stripes+=":cb='128+40*cos(N*0.3)':cr='128+40*sin(N*0.5)'"
stripes+=",trim=end_frame=$film_frames,telecine=first_field=bottom:pattern=32,setfield=bff"
stripes+=",setpts=N/(30000/1001)/TB"
graph="[0:v]$(shot "null" 60)[a];[1:v]$(shot "null" 45)[b];[2:v]$(shot "null" 45)[c];"
graph+="[3:v]$(shot "null" 40)[d];[a][b][c][d]concat=n=4:v=1:a=0[v]"
# One tone per shot; the frequency steps at each cut.
tone="aevalsrc='0.3*sin(2*PI*t*if(lt(t,2.002),440,if(lt(t,3.5035),660,if(lt(t,5.005),880,550))))'"
tone+=":s=48000:c=stereo:d=6.34"
make_dv demo_clip.dv \
  -f lavfi -i "testsrc2=size=$size:rate=$rate" \
  -f lavfi -i "mandelbrot=size=$size:rate=$rate:start_scale=2:end_scale=0.1:maxiter=150" \
  -f lavfi -i "smptebars=size=$size:rate=$rate,zoompan=z='1+0.01*on':d=1:s=$size:fps=$rate" \
  -f lavfi -i "$stripes" \
  -f lavfi -i "$tone" \
  -filter_complex "$graph" -map '[v]' -map 4:a -r "$rate" -c:v dvvideo -c:a pcm_s16le -shortest
