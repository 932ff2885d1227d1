// Placeholder until the stream probe is built.
#include "decoder/tav_raw_dv_decode_impl.h"

uint32_t CTavRawDvDecodeImpl::GetStreamInfo(TAV_STREAM_INFO** info) {
  *info = nullptr;
  return TAV_E_ENGINE_DECODE;
}

void CTavRawDvDecodeImpl::ReleaseStreamInfo(TAV_STREAM_INFO*) {}
