#!/usr/bin/env bash
# Unzips the Windows package, builds the MSVC-ABI parity host from what the zip holds (its
# headers, tavrawdv.lib; kernel32 as the tree's own host has it), puts the zip's DLL beside it
# and runs the parity check with it; then runs the zip's tavdv.exe once against the Linux tool
# (beside the Linux parity host).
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
for f in bin/tavrawdv.dll bin/tavdv.exe lib/tavrawdv.lib lib/tavrawdv.def lib/libtavrawdv.dll.a \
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

# The tool as unzipped, with the zip's DLL: a picture and the text about it as Linux's.
linux_tool=$(dirname "$linux_host")/tavdv
clip=$(realpath "$testdata/pal_48k.dv")
mkdir -p "$work/linux" "$work/windows"
(cd "$work/linux" && "$linux_tool" frame "$clip" 12 -o frame.png > ../linux.txt 2>&1)
(cd "$work/windows" &&
  bash "$here/wine_run.sh" "$prefix" "$package/bin/tavdv.exe" frame "$clip" 12 -o frame.png \
    > ../windows.txt)
cmp "$work/linux.txt" "$work/windows.txt"
cmp "$work/linux/frame.png" "$work/windows/frame.png"
echo "the package's tavdv.exe: the same picture and text as the Linux tool"
