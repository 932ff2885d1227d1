#!/usr/bin/env bash
# tavdv.exe against the Linux tool: the same commands on the same files, each tool in a folder
# of its own; the printed text must be equal (line ends aside), the exit codes too, and the
# folders must hold the same files byte for byte (nothing left behind, nothing replaced that
# was not to be). A capture in a folder with a non-ASCII name, standard input and standard
# output as binary streams, the no-clobber rule, a path beyond 260 characters, a page with
# JPEG pictures and a catalogue made in two processes are among the cases.
#   tool_check.sh LINUX_TOOL WINEPREFIX TOOL_EXE TESTDATA WORKDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(realpath "$1") prefix=$(realpath -m "$2") exe=$(realpath "$3") testdata=$(realpath "$4")
work=$(realpath -m "$5")
rm -rf "$work"
mkdir -p "$work/data" "$work/linux" "$work/windows"
odd="$work/data/Bänder 日本"
mkdir -p "$odd"
for f in pal_48k.dv ntsc_48k.dv recordings_48k.dv scene_cuts.dv damaged/header_flips.dv; do
  ln "$testdata/$f" "$work/data/" 2>/dev/null || cp "$testdata/$f" "$work/data/"
done
ln "$testdata/pal_48k.dv" "$odd/Aufnahme é.dv" 2>/dev/null || cp "$testdata/pal_48k.dv" "$odd/Aufnahme é.dv"

failures=0
case_number=0
# run [-i STDIN] ARGS...: both tools, standard output and error together, then the exit code;
# the Windows tool writes its streams in binary, so even the line ends are the same.
run() {
  local input=/dev/null
  if [ "$1" = -i ]; then input=$2; shift 2; fi
  case_number=$((case_number + 1))
  local expected=$work/case$case_number.linux actual=$work/case$case_number.windows code=0
  (cd "$work/linux" && "$linux" "$@" >"$expected" 2>&1 <"$input") || code=$?
  echo "exit $code" >>"$expected"
  code=0
  (cd "$work/windows" &&
    TAVDV_WINE_STDIN=$input bash "$here/wine_run.sh" "$prefix" "$exe" "$@" >"$actual") || code=$?
  echo "exit $code" >>"$actual"
  if cmp -s "$expected" "$actual"; then
    echo "same: tavdv $*"
  else
    echo "DIFFERS: tavdv $*"
    diff <(od -c "$expected") <(od -c "$actual") | head -20 || true
    failures=$((failures + 1))
  fi
}

in=../data
run info $in/pal_48k.dv
run info --json "$in/Bänder 日本/Aufnahme é.dv"
run -i "$work/data/ntsc_48k.dv" info -
run info $in/missing.dv
run info $in
run frame $in/pal_48k.dv 0-2 10 -o frame%d.png -q
run frame "$in/Bänder 日本/Aufnahme é.dv" 5 -o "Bild ü.png"
# Without -y an existing file stays as it is; with it, it is replaced.
cp "$work/windows/Bild ü.png" "$work/kept.png"
run frame $in/ntsc_48k.dv 7 -o "Bild ü.png"
if ! cmp -s "$work/kept.png" "$work/windows/Bild ü.png"; then
  echo "the file that was not to be replaced changed"
  failures=$((failures + 1))
fi
run frame $in/ntsc_48k.dv 7 -o "Bild ü.png" -y
run audio $in/pal_48k.dv -o audio.wav
# A path beyond Windows' old limit of 260 characters, for the input and the output.
deep=$(printf 'Ordner-mit-einem-langen-Namen-%02d/' 1 2 3 4 5 6 7 8 9)
mkdir -p "$work/data/$deep" "$work/linux/$deep" "$work/windows/$deep"
ln "$testdata/ntsc_48k.dv" "$work/data/$deep/tief.dv" 2>/dev/null ||
  cp "$testdata/ntsc_48k.dv" "$work/data/$deep/tief.dv"
run frame "$work/data/$deep/tief.dv" 3 -o "$deep/tief.png"
run audio $in/ntsc_48k.dv --count 4000 -o -
run check $in/header_flips.dv
run recordings $in/recordings_48k.dv --json
run split $in/recordings_48k.dv -o "Teil %d.dv"
run scenes $in/scene_cuts.dv --sheet sheet.png
run report $in/scene_cuts.dv -o report.html
# The sidecars name their captures by absolute path, which differs between the systems: the
# rest of the catalogue must not.
run catalog $in/pal_48k.dv $in/recordings_48k.dv -o catalogue --jobs 2
for side in linux windows; do
  for sidecar in "$work/$side"/catalogue/*.json; do
    sed -i 's|"source": {"path": "[^"]*"|"source": {"path": ""|; s|"modifiedNs": [0-9]*|"modifiedNs": 0|' "$sidecar"
  done
done

if ! diff -r "$work/linux" "$work/windows"; then
  echo "the folders differ"
  failures=$((failures + 1))
fi
echo "$failures of $case_number cases differ"
[ "$failures" -eq 0 ]
