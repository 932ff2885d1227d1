#!/usr/bin/env bash
# The shared library exports the factories, CTavRawDvDecode's symbols and the C API's tavdv_*
# functions, nothing else of ours.
# The symbol list is searched as a here-string: with pipefail, "echo | grep -q" fails at random
# when grep exits before echo has written everything (SIGPIPE).
set -euo pipefail
lib=$1
symbols=$(nm -DC --defined-only "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }')
echo "$symbols"
unexpected=$(echo "$symbols" | grep -v -E '^(tavdv_[a-z0-9_]+$|TavCreateRawDvDecode\(|TavCreateRawDvDecodeAtPhase\(|TavCreateRawDvDecodeWithCadence\(|TavDetectPulldownCadence\(|TavFindCadenceSegments\(|TavReleaseCadenceMap\(|TavCadenceServedCount\(|TavCadenceSourceFrames\(|TavCadenceServedFrame\(|TavGetSourceInfo\(|TavGetSourceSegment\(|TavReadSourceFrame\(|CTavRawDvDecode::|vtable for CTavRawDvDecode$|typeinfo for CTavRawDvDecode$|typeinfo name for CTavRawDvDecode$)' || true)
if [ -n "$unexpected" ]; then
  echo "unexpected exported symbols:"; echo "$unexpected"; exit 1
fi
for want in 'TavCreateRawDvDecode(' 'TavCreateRawDvDecodeAtPhase(' \
            'TavCreateRawDvDecodeWithCadence(' 'TavDetectPulldownCadence(' \
            'TavFindCadenceSegments(' \
            'TavReleaseCadenceMap(' 'TavCadenceServedCount(' 'TavCadenceSourceFrames(' \
            'TavCadenceServedFrame(' 'TavGetSourceInfo(' 'TavGetSourceSegment(' \
            'TavReadSourceFrame(' 'CTavRawDvDecode::CTavRawDvDecode()' \
            'CTavRawDvDecode::CTavRawDvDecode(CTavRawDvDecode const&)' \
            'CTavRawDvDecode::operator=(CTavRawDvDecode const&)' \
            'vtable for CTavRawDvDecode' 'typeinfo for CTavRawDvDecode' \
            'tavdv_read_frame_metadata'; do
  grep -qF "$want" <<<"$symbols" || { echo "missing export: $want"; exit 1; }
done
for want in open close get_stream_info frame_bytes read_frame read_raw_frame read_audio \
            read_audio_frame start_scene_detection stop_scene_detection is_detecting_scenes \
            wait_scene_detection get_scene_list result_name failed; do
  grep -qx "tavdv_$want" <<<"$symbols" || { echo "missing export: tavdv_$want"; exit 1; }
done
echo "exports ok"
