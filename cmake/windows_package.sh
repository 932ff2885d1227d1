#!/usr/bin/env bash
# The zip a Windows user unzips: the DLL, its import libraries (MSVC and mingw) and .def, the
# public headers and a README.
#   windows_package.sh OUT.zip DLL LIBDIR README HEADER...
set -euo pipefail
out=$1 dll=$2 libdir=$3 readme=$4
shift 4
name=$(basename "$out" .zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/$name/bin" "$work/$name/lib" "$work/$name/include/tavdv"
cp "$dll" "$work/$name/bin/"
cp "$libdir/tavrawdv.lib" "$libdir/tavrawdv.def" "$libdir/libtavrawdv.dll.a" "$work/$name/lib/"
cp "$@" "$work/$name/include/tavdv/"
# Windows line endings for Notepad.
sed 's/$/\r/' "$readme" > "$work/$name/README.txt"
rm -f "$out.part"
(cd "$work" && zip -qr -X "$out.part" "$name")
mv "$out.part" "$out"
