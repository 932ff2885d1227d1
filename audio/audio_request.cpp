// Placeholder until audio requests are built.
#include "decoder/tav_raw_dv_decode_impl.h"

uint32_t CTavRawDvDecodeImpl::GetAudio(int64_t, uint32_t, uint8_t*, uint32_t*, uint32_t,
                                       uint32_t, bool) {
  return TAV_E_AUDIO_STREAM;
}
