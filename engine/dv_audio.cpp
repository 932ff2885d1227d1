// Placeholder until DV audio is built.
#include "engine/dv_audio.h"

#include "interface/tav_raw_dv_decode.h"

namespace dvaudio {

bool DescribeStreams(const uint8_t*, bool, TAV_DV_STREAM_PARAM* param) {
  param->audioStreamCount = 0;
  return false;
}

uint32_t SampleCount(const uint8_t*, bool, uint32_t, uint32_t* count) {
  *count = 0;
  return TAV_E_ENGINE_NO_AUDIO;
}

uint32_t Samples(const uint8_t*, bool, uint32_t, uint32_t, uint8_t*, uint32_t* count) {
  *count = 0;
  return TAV_E_ENGINE_NO_AUDIO;
}

}  // namespace dvaudio
