#!/usr/bin/env bash
# A full scene scan of a long DV file (scene_bench, sensitivity 5, one worker thread) beside
# ffmpeg's scdet filter decoding on one thread and beside a plain read of the file with a warm
# page cache, in one run; prints frames/s of each and the ratios (above 1: the scan is faster).
# Then the precision and recall of the scan at sensitivity 5 on the scene clip.
#   bench/scene_vs_ffmpeg.sh [BUILD_DIR] [FILE.dv]
# Without FILE, the test set-up's scene_cuts.dv (of BUILD_DIR/testdata, made by ctest's
# testdata set-up) is joined eight times into BUILD_DIR/bench/scene_long.dv.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench=$build/bin/scene_bench
clip=$build/testdata/scene_cuts.dv
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
[ -s "$clip" ] || { echo "no $clip: run the test set-up first (ctest -R testdata_setup)" >&2; exit 1; }
file=${2:-}
if [ -z "$file" ]; then
  mkdir -p "$build/bench"
  file=$build/bench/scene_long.dv
  if [ ! -s "$file" ]; then
    for _ in 1 2 3 4 5 6 7 8; do cat "$clip"; done > "$file.tmp"
    mv "$file.tmp" "$file"
  fi
fi
runs=5
bytes=$(stat -c %s "$file")
# Frames of any kind of DV: the frame size from the header and the DIF channels a frame.
frames=$(PYTHONPATH=$here python3 -c \
  'import sys; from compare_lib.tasks import frame_count; print(frame_count(sys.argv[1]))' "$file")

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {  # wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

cat "$file" > /dev/null  # warm the page cache

# Our scan: the median of several full scans.
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --file="$file" --benchmark_repetitions=$runs --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
ours=$(python3 - "$json" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        print(b["items_per_second"])
        break
PY
)

# ffmpeg's scene detection, decoding on one thread.
ff=$(for _ in 1 2 3; do
  seconds ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$file" -vf scdet -f null -
done | median)
# A plain read of the file.
rd=$(for _ in $(seq $runs); do seconds sh -c 'cat "$1" > /dev/null' sh "$file"; done | median)

ffmpeg_fps=$(echo "$frames / $ff" | bc -l)
read_fps=$(echo "$frames / $rd" | bc -l)
printf 'file: %s (%d frames, %d MB)\n' "$file" "$frames" $(( bytes / 1000000 ))
printf 'scene scan, sensitivity 5:           %10.1f frames/s (median of %d)\n' "$ours" "$runs"
printf 'ffmpeg -threads 1 -vf scdet:         %10.1f frames/s (median of 3, %.3f s)\n' "$ffmpeg_fps" "$ff"
printf 'cat FILE > /dev/null (warm cache):   %10.1f frames/s (median of %d, %.3f s)\n' "$read_fps" "$runs" "$rd"
printf 'ratio scan/scdet: %.1f (target >= 20)\n' "$(echo "$ours / $ffmpeg_fps" | bc -l)"
printf 'ratio scan/read:  %.2f (target >= 0.33)\n' "$(echo "$ours / $read_fps" | bc -l)"
for name in scene_cuts scene_cuts_pal; do
  [ -s "$build/testdata/$name.dv" ] || continue
  "$bench" --quality="$build/testdata/$name.dv" --cuts="$build/testdata/$name.txt" --sensitivity=5
done
