#!/usr/bin/env bash
# Runs the tavdv host on FILE, or on a sample clip made with ffmpeg when none is given.
set -euo pipefail
cd "$(dirname "$0")/.."
file=${1:-}
if [ -z "$file" ]; then
  bash tests/data/make_test_dv.sh build/testdata >/dev/null
  file=build/testdata/ntsc_48k.dv
fi
build/bin/tavdv info "$file"
