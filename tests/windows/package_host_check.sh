#!/usr/bin/env bash
# Unzips the Windows package, builds the MSVC-ABI parity host from what the zip holds (its
# headers, tavrawdv.lib; kernel32 as the tree's own host has it), puts the zip's DLL beside it
# and runs the parity check with it.
#   package_host_check.sh ZIP WORKDIR CLANGXX LLD_LINK x86|x64 KERNEL32_LIB LINUX_HOST WINEPREFIX
#                         TESTDATA SAMPLES -- CLANG_FLAGS...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$1 work=$2 clang=$3 lld=$4 machine=$5 kernel32=$6 linux_host=$7 prefix=$8 testdata=$9
samples=${10}
shift 10
[ "$1" = -- ] && shift
rm -rf "$work"
mkdir -p "$work"
unzip -q "$zip" -d "$work"
package=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
for f in bin/tavrawdv.dll lib/tavrawdv.lib lib/tavrawdv.def lib/libtavrawdv.dll.a \
         include/tavdv/tav_raw_dv_decode.h include/tavdv/tavdv.h README.txt; do
  [ -e "$package/$f" ] || { echo "the package lacks $f"; exit 1; }
done
for source in parity_host parity_io_win32; do
  "$clang" "$@" -I"$package/include" -c "$here/$source.cpp" -o "$work/$source.obj"
done
"$lld" /nologo /entry:ParityEntry /subsystem:console /nodefaultlib "/machine:$machine" \
  "/out:$package/bin/package_host.exe" "$work/parity_host.obj" "$work/parity_io_win32.obj" \
  "$package/lib/tavrawdv.lib" "$kernel32"
bash "$here/parity_check.sh" "$linux_host" "$prefix" "$testdata" "$samples" --pictures \
  "$package/bin/package_host.exe"
