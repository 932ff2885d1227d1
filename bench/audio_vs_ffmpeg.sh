#!/usr/bin/env bash
# Times reading a whole DV file's audio sample-accurately in 4096-sample requests through the
# library (audio_bench) and `ffmpeg -i FILE -vn -f s16le -y /dev/null` on the same file in the
# same run, and prints the ratio of their speeds (above 1: the library is faster). Both sides
# are whole passes from opening the file to its last sample; each is the median of several runs.
#   bench/audio_vs_ffmpeg.sh [BUILD_DIR] [FILE.dv]
# Without FILE, a 10 s 525/60 clip with a tone is made once in BUILD_DIR/bench/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench=$build/bin/audio_bench
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
source "$here/bench_clip.sh"
bench_clip "${2:-}"
runs=7

# The library: whole passes, the median of several repetitions.
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --file="$file" --benchmark_filter='WholeFileSampleAccurate/4096/' \
  --benchmark_repetitions=$runs --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
read -r ours samples < <(python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
for b in data:
    if b["name"].startswith("WholeFileSampleAccurate/4096") and b.get("aggregate_name") == "median":
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        print(b["real_time"] * unit, int(b["samples"]))
        break
else:
    print(0, 0)
PY
)

# ffmpeg: the same audio out of the same file; the median wall time of several runs.
times=()
for _ in $(seq $runs); do
  start=$(date +%s.%N)
  ffmpeg -nostdin -hide_banner -loglevel error -i "$file" -vn -f s16le -y /dev/null
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc -l)")
done
theirs=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")

printf 'file: %s (%d samples per channel)\n' "$file" "$samples"
printf 'library, sample-accurate 4096-sample requests: %.4f s per pass (median of %d)\n' "$ours" "$runs"
printf 'ffmpeg -vn -f s16le:                            %.4f s per pass (median of %d)\n' "$theirs" "$runs"
printf 'ratio library/ffmpeg speed: %.2f (target >= 2.0)\n' "$(echo "$theirs / $ours" | bc -l)"
