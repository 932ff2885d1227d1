#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own (made on first use; parallel first
# uses wait for one another), without Wine's debug output and without Mono or Gecko set-up.
#   wine_run.sh PREFIX PROGRAM [ARGUMENTS...]
# Standard input is /dev/null, or the file TAVDV_WINE_STDIN names.
# The program's output (stdout and stderr) is printed when it ends: Wine's server and service
# processes outlive a program and would hold a pipe given to it open, so a caller reading
# until the end (ctest) would wait for them.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -e "$prefix/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
  ) 9>"$prefix.lock"
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1 <"${TAVDV_WINE_STDIN:-/dev/null}" &
program=$!
trap 'kill "$program" 2>/dev/null' TERM INT
status=0
wait "$program" || status=$?
cat "$output"
exit "$status"
