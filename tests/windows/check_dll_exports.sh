#!/usr/bin/env bash
# tavrawdv.dll exports the factories (under GCC's and MSVC's names), the cadence search of
# tav_cadence.h and the frame source of tav_frame_source.h (GCC's names), CTavRawDvDecode's
# symbols and the C API's tavdv_* functions, nothing else of ours; and it imports system DLLs
# only.
#   check_dll_exports.sh DLL OBJDUMP
set -euo pipefail
dll=$1 objdump=$2
dump=$("$objdump" -p "$dll")
exports=$(echo "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                             on && /^\t\[/ { print $NF; next } on { on = 0 }')
echo "$exports"
unexpected=$(echo "$exports" | grep -v -E '^(tavdv_[a-z0-9_]+|_Z20TavCreateRawDvDecodeP.*|_Z27TavCreateRawDvDecodeAtPhaseP.*|_Z[0-9]+Tav(DetectPulldownCadence|FindCadenceSegments|ReleaseCadenceMap|CreateRawDvDecodeWithCadence|CadenceServedCount|CadenceSourceFrames|CadenceServedFrame|GetSourceInfo|GetSourceSegment|ReadSourceFrame)P.*|_ZN15CTavRawDvDecode(C1|C2|aS).*|_ZT[ISV]15CTavRawDvDecode|\?TavCreateRawDvDecode(AtPhase)?@@YAI.*)$' || true)
if [ -n "$unexpected" ]; then
  echo "unexpected exports:"; echo "$unexpected"; exit 1
fi
for want in _Z20TavCreateRawDvDecodeP _Z27TavCreateRawDvDecodeAtPhaseP \
            '?TavCreateRawDvDecode@@YAIP.*_W' '?TavCreateRawDvDecode@@YAIP.*BG' \
            '?TavCreateRawDvDecodeAtPhase@@YAIP.*_W' '?TavCreateRawDvDecodeAtPhase@@YAIP.*BG' \
            _ZN15CTavRawDvDecodeC1Ev _ZN15CTavRawDvDecodeC1ERKS_ _ZN15CTavRawDvDecodeaSERKS_ \
            _ZTV15CTavRawDvDecode _ZTI15CTavRawDvDecode; do
  grep -q -E "^${want//\?/\\?}" <<<"$exports" || { echo "missing export: $want"; exit 1; }
done
imports=$(echo "$dump" | awk '/DLL Name:/ { print $3 }')
foreign=$(echo "$imports" | grep -v -i -x -E 'kernel32\.dll|msvcrt\.dll|ole32\.dll|ucrtbase\.dll|api-ms-win-.*\.dll' || true)
if [ -n "$foreign" ]; then
  echo "imports beyond the system's DLLs:"; echo "$foreign"; exit 1
fi
echo "exports ok; imports: $(echo $imports)"
