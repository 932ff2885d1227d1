#!/usr/bin/env bash
# Times DV decoding to 32-bit BGRA on one thread with our engine (engine_bench) and with the
# ffmpeg program on the same file in the same run, and prints the ratio of frames per second
# (above 1: the engine is faster). Also prints CompareFrames pairs/s on one core.
#   bench/engine_vs_ffmpeg.sh [BUILD_DIR] [FILE.dv]
# Without FILE, a 10 s 525/60 clip with motion and noise is made once in BUILD_DIR/bench/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench=$build/bin/engine_bench
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
source "$here/bench_clip.sh"
bench_clip "${2:-}"
runs=5
bytes=$(stat -c %s "$file")
if [ $(( $(od -An -tu1 -j3 -N1 "$file") & 128 )) -ne 0 ]; then size=144000; else size=120000; fi
frames=$(( bytes / size ))

# Our engine: one decoder thread, BGRA, the file's frames in turn; the median of several runs.
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --file="$file" --benchmark_filter='DecodeFrame/.*/BGRA32/threads:1/|CompareFrames' \
  --benchmark_repetitions=$runs --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
read -r ours compare < <(python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
def median(prefix):
    for b in data:
        if b["name"].startswith(prefix) and b.get("aggregate_name") == "median":
            return b["items_per_second"]
    return 0.0
print(median("DecodeFrame/"), median("CompareFrames/"))
PY
)

# ffmpeg: the same decoding and conversion on one thread; the median wall time of several runs.
times=()
for _ in $(seq $runs); do
  start=$(date +%s.%N)
  ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$file" -f rawvideo -pix_fmt bgra -y /dev/null
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc -l)")
done
median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
theirs=$(echo "$frames / $median" | bc -l)

printf 'file: %s (%d frames)\n' "$file" "$frames"
printf 'engine DecodeFrame BGRA, 1 thread: %.1f frames/s (median of %d)\n' "$ours" "$runs"
printf 'ffmpeg -threads 1 ... -pix_fmt bgra:  %.1f frames/s (median of %d, %.3f s)\n' "$theirs" "$runs" "$median"
printf 'ratio engine/ffmpeg: %.2f (target >= 1.0)\n' "$(echo "$ours / $theirs" | bc -l)"
printf 'CompareFrames, 1 core: %.0f pairs/s (target >= 50000)\n' "$compare"
