#!/usr/bin/env bash
# The installed tavdv and library: the SONAME link, the tool's RUNPATH relative to itself
# (so a moved prefix still works), --version and info on a made DV file.
#   tests/install/check_tool.sh PREFIX
source "$(dirname "$0")/install_common.sh"

library=$(readlink -f "$prefix/lib/libtavrawdv.so")
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ -e "$prefix/lib/$soname" ] || { echo "no $soname beside $library" >&2; exit 1; }
runpath=$(readelf -d "$prefix/bin/tavdv" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN/../lib' ] || { echo "tavdv RUNPATH is '$runpath'" >&2; exit 1; }

# A copy of the prefix elsewhere: the tool finds the library beside itself.
cp -a "$prefix" "$work/moved"
header=$(sed -n 's/^#define TAVDV_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/tavdv/tavdv_version.h")
[ "$("$work/moved/bin/tavdv" --version)" = "tavdv $header" ] ||
  { echo "tavdv --version: '$("$work/moved/bin/tavdv" --version)', the header says $header" >&2; exit 1; }
frames=$("$work/moved/bin/tavdv" info "$clip" --json | sed -n 's/^ *"frames": *\([0-9]*\).*/\1/p')
[ "$frames" = "$clip_frames" ] ||
  { echo "tavdv info: '$frames' frames, want $clip_frames" >&2; exit 1; }
echo "tool: ok (tavdv $header, $soname, RUNPATH $runpath)"
