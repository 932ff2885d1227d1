# Sourced by the bench/*_vs_ffmpeg.sh scripts: sets `file` to the DV file given, or makes (once)
# a 10 s 525/60 clip with motion, noise and a tone in $build/bench/ and uses that.
bench_clip() {
  file=${1:-}
  [ -n "$file" ] && return 0
  mkdir -p "$build/bench"
  file=$build/bench/long_525.dv
  [ -s "$file" ] && return 0
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=s=720x480:r=30000/1001:d=10,noise=alls=12:allf=t" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:d=10" -ac 2 \
    -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest -f dv "$file.tmp"
  mv "$file.tmp" "$file"
}
