// Placeholder until audio extraction is built.
#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"

uint32_t CDvFrame::ReadAudioSamples(uint32_t, int64_t, uint32_t, uint8_t*, uint32_t* bufferBytes,
                                    uint32_t) {
  *bufferBytes = 0;
  return TAV_E_AUDIO_STREAM;
}
