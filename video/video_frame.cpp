// Placeholder until frame decoding is built.
#include "decoder/tav_raw_dv_decode_impl.h"

uint32_t CDvFrame::DecodeOneFrame(int64_t, uint8_t*, uint32_t*, uint32_t*, uint32_t*) {
  return TAV_E_ENGINE_DECODE;
}

uint32_t CTavRawDvDecodeImpl::GetVideoFrame(int64_t frameNumber, uint8_t* buffer,
                                            uint32_t* bufferSize, uint32_t* pixelFormat,
                                            uint32_t* decodeInfo) {
  return DecodeOneFrame(frameNumber, buffer, bufferSize, pixelFormat, decodeInfo);
}

uint32_t CTavRawDvDecodeImpl::QueryFirstFrame(uint32_t, uint32_t) { return TAV_E_ENGINE_DECODE; }
