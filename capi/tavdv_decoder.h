// What a C API handle holds: the decoder it hosts, the stream information read at open and
// the state of its scene-detection runs.
#ifndef TAVDV_CAPI_TAVDV_DECODER_H_
#define TAVDV_CAPI_TAVDV_DECODER_H_

#include <string>
#include <vector>

#include "capi/scene_run_state.h"
#include "decoder/tav_raw_dv_decode_impl.h"
#include "interface/tav_cadence.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tavdv.h"

struct tavdv_decoder {
  explicit tavdv_decoder(CTavRawDvDecode* hosted) : decoder(hosted), scenes(hosted) {}
  tavdv_decoder(const tavdv_decoder&) = delete;
  tavdv_decoder& operator=(const tavdv_decoder&) = delete;
  // Release stops and awaits a run still going on, whose end notification still reaches
  // scenes: so the decoder goes first.
  ~tavdv_decoder() { decoder->Release(); }

  // The decoder's own side, for what goes beside the interface (the audio map, exact mode):
  // every decoder the factories make is one.
  CTavRawDvDecodeImpl& Impl() const { return *static_cast<CTavRawDvDecodeImpl*>(decoder); }

  CTavRawDvDecode* const decoder;
  std::wstring path;  // as opened: readers of the tape open the file again
  tavdv_stream_info info = {};
  // The segments served by under pulldown removal: found, or one over the file at the phase
  // given; empty when the file's frames are served as they are.
  std::vector<TAV_CADENCE_SEGMENT> cadence;
  bool cadenceFound = false;
  tavdv_capi::SceneRunState scenes;
};

namespace tavdv_capi {

// Runs one entry's body; an exception (only allocations can raise one) becomes
// TAVDV_E_MEMORY rather than crossing into C.
template <typename Body>
tavdv_result Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return TAVDV_E_MEMORY;
  }
}

}  // namespace tavdv_capi

#endif  // TAVDV_CAPI_TAVDV_DECODER_H_
