#!/usr/bin/env bash
# Makes the DV files the tests use, with ffmpeg, into the folder given (default: testdata/).
# Each tests/data/dv_*.sh adds its own clips; files already there are kept, so a build tree
# makes them once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-testdata}
mkdir -p "$out"
out=$(cd "$out" && pwd)
export TESTDATA_OUT=$out
source "$here/dv_common.sh"
for part in "$here"/dv_*.sh; do
  [ "$(basename "$part")" = dv_common.sh ] && continue
  bash "$part" "$out"
done
echo "test data ready in $out"
