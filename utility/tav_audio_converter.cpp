// Placeholder until the audio converter is built.
#include "platform/tav_audio_converter.h"

uint32_t TavAudioConverter::Init(const TAV_AUCONV_PARAM&, const TAV_AUCONV_PARAM&,
                                 TAV_AUCONV_DOWNMIX_MODE) {
  ready_ = false;
  return kTavAuconvNotReady;
}
uint32_t TavAudioConverter::Convert(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*) {
  return kTavAuconvNotReady;
}
uint32_t TavAudioConverter::ReleaseBuffer() { return 0; }
