#!/usr/bin/env bash
# The zip a Windows user unzips: the DLL and the tool beside it, the DLL's import libraries
# (MSVC and mingw) and .def, the public headers and a README.
#   windows_package.sh OUT.zip DLL TOOL LIBDIR README HEADER...
set -euo pipefail
out=$1 dll=$2 tool=$3 libdir=$4 readme=$5
shift 5
name=$(basename "$out" .zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/$name/bin" "$work/$name/lib" "$work/$name/include/tavdv"
cp "$dll" "$tool" "$work/$name/bin/"
cp "$libdir/tavrawdv.lib" "$libdir/tavrawdv.def" "$libdir/libtavrawdv.dll.a" "$work/$name/lib/"
cp "$@" "$work/$name/include/tavdv/"
# Windows line endings for Notepad.
sed 's/$/\r/' "$readme" > "$work/$name/README.txt"
rm -f "$out.part"
(cd "$work" && zip -qr -X "$out.part" "$name")
mv "$out.part" "$out"
