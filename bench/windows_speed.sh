#!/usr/bin/env bash
# The DLLs' decoding speed under Wine against the Linux build's, all on the same one processor
# in the same run, interleaved so that the machine's load falls on every side alike.
#   bench/windows_speed.sh [FILE [FORMAT [RUNS [CPU]]]]
# Needs the release, win32 and win64 builds (build/, build-win32/, build-win64/). FORMAT is a
# pixel format code (3: BGRA); prints frames/s of every run, then the medians and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file=$(realpath "${1:-$root/build/testdata/scene_cuts.dv}")
format=${2:-3}
runs=${3:-5}
cpu=${4:-$(($(nproc) - 1))}
declare -A rates
sides=(linux win32 win64)
run() {  # side -> frames/s
  local line
  case $1 in
    linux) line=$(taskset -c "$cpu" "$root/build/bin/tavdv_measure" decode "$file" "$format") ;;
    *) line=$(taskset -c "$cpu" bash "$root/tests/windows/wine_run.sh" "$root/build-$1/wineprefix" \
                "$root/build-$1/bin/tavdv_measure.exe" decode "Z:${file//\//\\}" "$format") ;;
  esac
  python3 -c 'import json,sys; r=json.loads(sys.argv[1]); print("%.1f" % (r["units"] / r["seconds"]))' \
    "$(grep '^{' <<<"$line")"
}
for side in win32 win64; do  # the first Wine start makes the prefix
  run "$side" >/dev/null
done
for ((i = 1; i <= runs; i++)); do
  for side in "${sides[@]}"; do
    rate=$(run "$side")
    rates[$side]+="$rate "
    echo "run $i $side $rate frames/s"
  done
done
python3 - "${rates[linux]}" "${rates[win32]}" "${rates[win64]}" <<'PY'
import statistics, sys
linux, win32, win64 = ([float(x) for x in s.split()] for s in sys.argv[1:])
m = [statistics.median(v) for v in (linux, win32, win64)]
print("median frames/s: linux %.0f, win32 %.0f (%.2fx), win64 %.0f (%.2fx)"
      % (m[0], m[1], m[1] / m[0], m[2], m[2] / m[0]))
PY
